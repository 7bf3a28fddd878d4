#pragma once
// The one-line displays of the Kestrum keyboard: a QJ display template whose text goes
// out in the keyboard's own message, with the display's index in place of a line. Only
// the top row is shown; the bottom row stays in the buffer. The fader port has two of
// 81 characters (indices 0 and 1), the encoder port one of 72 (index 2).
//
// Thread contract: server thread only, as every display.
#include "server/devices/QJDisplay.h"

namespace VekDisplayText {
// F0 <maker> 67 05 <display> <column> 00 <text> F7.
void Send(QJDisplayClient& client, int display, const char* data, unsigned long length, int column);
} // namespace VekDisplayText

template <int W, int N>
class VekDisplay : public QJDisplay<W, N> {
public:
    using QJDisplay<W, N>::QJDisplay;

    // The top row alone reaches the keyboard.
    void SendTextData(QJDisplayClient& to, const char* data, unsigned long length, int row, int column) const override
    {
        if (row == 0)
            VekDisplayText::Send(to, N, data, length, column);
    }
};
