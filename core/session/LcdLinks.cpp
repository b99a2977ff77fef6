/*
 * Holds the single LCD link table, every entry empty until filled.
 */
#include "core/session/LcdLinks.h"

LcdLinks g_LcdLinks;
