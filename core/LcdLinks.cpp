/*
 * Defines the one LcdLinks record whose entries the halt code calls.
 */
#include "core/LcdLinks.h"

LcdLinks g_LcdLinks;
