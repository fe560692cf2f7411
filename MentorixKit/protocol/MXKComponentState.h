#pragma once
// A snapshot of a part of the daemon with a dictionary form, for state dumps
// and diagnostics; the implementing class also supports secure coding and
// offers a static instanceFromDictionary that reads the form back.

#include "MentorixKit/protocol/MXKDictionaryFormattable.h"

class MXKComponentState : public MXKDictionaryFormattable {};
