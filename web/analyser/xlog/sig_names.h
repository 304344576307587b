// The name tables of the signalling message view.
#pragma once
#include "xlog_names.h"

extern const XlogName pd[];        // protocol discriminators, names padded to 7 characters
extern const XlogName mt[];        // message types, searched in order
extern const XlogName ie[];        // elements by codeset * 256 + identifier
extern const XlogName cau_q931[];  // causes with a text; others show their number
extern const XlogName cau_1tr6[];

// The call state's name; states without one give "" (numbers past the table give their number).
const char* sig_state_name(unsigned state, char* scratch, unsigned size);
// The timer guarding a call state, or "".
const char* sig_timeout_name(unsigned state);
