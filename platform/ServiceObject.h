// HX_SERVICE_OBJECT marks a namespace-scope object that the library's ordinary global objects use,
// destructors included (the ICE driver object stops the board when the library unloads). Such an
// object is constructed before every ordinary global object of the module and destroyed after all
// of them, so it needs neither a leaked heap copy nor a guess at the order of translation units.
// Its constructor must not touch a file, a device or the IDE.
#pragma once

#define HX_SERVICE_OBJECT __attribute__((init_priority(200)))
