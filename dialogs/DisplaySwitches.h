// The display switches the option dialogs keep in the project option file:
//
//   StoreNoteSwitch(kind, checked)   the "Do not show next time" box of a note: kind 0 turns the ICE
//                                    notes (ICE_MESS) off when checked and on when not, kind 1 the AP
//                                    notes (AP_MESS, bShowApMessage); the key is written at once in
//                                    "Project Data state" (the file made when missing). Other kinds:
//                                    nothing.
//   ReadLcdViewSetting(file)         LCD_VIEW and AP_MESS from a project option file: an empty LCD_VIEW
//                                    is written back from bLcdView; a value sets bLcdView (a decimal
//                                    number other than 0: on; anything else: off); a non-empty AP_MESS
//                                    sets bShowApMessage (first character '1'). -1, nothing changed,
//                                    when the file cannot be read; else 0.
#pragma once
#include <string>

void StoreNoteSwitch(int kind, bool checked);
int ReadLcdViewSetting(const std::string& strOptionFile);
