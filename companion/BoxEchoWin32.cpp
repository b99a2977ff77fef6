/*
 * Does nothing, since on Windows boxes are windows the user sees.
 */
#include "companion/BoxEcho.h"

struct CBoxEcho::State { };

CBoxEcho::CBoxEcho() : m_pState(std::make_unique<State>()) { }

CBoxEcho::~CBoxEcho() = default;

void CBoxEcho::Start() { }

void CBoxEcho::Print() { }
