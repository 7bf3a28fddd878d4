#pragma once
// What the server knows of one parameter of a client: its description, its last value
// and value text, its control hint and whether the user holds it.
//
// Thread contract: a plain value, kept and used on the server thread.
#include "SDK/include/ParamInfo.h"

#include <cstddef>

struct ParamState {
    static constexpr std::size_t kMaxText = 32;

    Quorvel::ParamInfo info;
    float value = 0;           // 0..1
    char text[kMaxText + 1] = {};
    bool valid = false;        // the value came from the client and was not invalidated since
    bool requested = false;    // a refresh request is outstanding
    int hint = 0;              // the client's control hint
    bool touched = false;      // the server told the client that the user touches it

    // Stores a value. A text (null: none) is taken as the value text, numbers reprinted
    // with two decimals. A value from the client is ignored while the parameter is
    // touched (its text is still taken); a stored value is clamped to 0..1.
    void SetValue(float newValue, bool fromClient, const char* newText);
};
