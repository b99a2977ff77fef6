// The note dialogs' scripts and what they leave, read by the headless tests and by the drawn ones on
// Windows, so that both backends play the same user.
#pragma once
#include "core/session/ProjectOptionFile.h"

namespace notetest {

// ShowNoteDialog(kind) with its box shown, played by `script`: the switch `key` of the project option
// file then holds `value`.
struct NoteCase {
    int kind;
    const char* script;
    const char* key;
    const char* value;
};
inline constexpr NoteCase kNoteCases[] = {
    {0, "click 5034; ok", kKeyIceMess, "0"},
    {0, "cancel; close; ok", kKeyIceMess, "1"},
    {1, "click 5034; ok", kKeyApMess, "0"},
    {1, "click 5034; click 5034; ok", kKeyApMess, "1"},
};

// CDlgMessageDontShow with choice 1: the box ticked, then OK.
inline constexpr char kMessageDontShowScript[] = "click 5034; ok";

}  // namespace notetest
