#pragma once
// Display templates of the models with two-line character displays. A display keeps
// what each row should show and what the hardware was last sent, and on OnIdle sends
// only the changed span of each row, when its client allows. Displays live as members
// of their device and are never deleted through a base pointer.
//
// Thread contract: server thread only (device idle, interfaces, device events); no lock.
#include "server/devices/QJSysex.h"

#include <string>

// The row work shared by every width, on plain character rows of width W plus terminator.
namespace QJDisplayRows {
// Writes text into a row from column on (-1: the whole row, padded with spaces); codes of
// 0x80 and above become spaces. False, with the row untouched, for a column outside it.
bool Write(char* row, int width, const std::string& text, int column);
// Fills a row with width copies of c and its terminator.
void Fill(char* row, int width, char c);
// The first and last columns in which the rows differ; false when they are equal.
bool Difference(const char* text, const char* sent, int width, int& first, int& last);
// F0 <maker> 03 03 30 00 02 00 02 01 column line 04 text F7.
void SendQJText(QJDisplayClient& client, const char* data, unsigned long length, int line, int column);
// F0 column line text F7.
void SendMinimalText(QJDisplayClient& client, const char* data, unsigned long length, int line, int column);
// What a QJ display shows on its top row once the server has closed: 24 spaces, the
// words and 29 spaces (74 characters; a row of 72 shows the words from column 24).
std::string ClosedScreenText();
} // namespace QJDisplayRows

inline constexpr const char* QJ_CLOSED_TEXT = "Quorvel Server closed";

// One hardware display of two rows of W characters. N is its first hardware line less
// one: row 0 goes to line N + 1 and row 1 to line N + 3, so that several displays of one
// device share one numbering of lines.
template <int W, int N>
class QJDisplay {
public:
    static constexpr int WIDTH = W;

    explicit QJDisplay(QJDisplayClient& client) : client(client)
    {
        Clear(false);
        // Unlike anything the text can hold, so the first OnIdle sends both rows whole.
        for (auto& row : sent)
            QJDisplayRows::Fill(row, W, '*');
    }

    // The hardware line of a row.
    static constexpr int Line(int row) { return 2 * row + N + 1; }

    // Writes text into row from column on; column -1 replaces and pads the whole row.
    void SetText(const std::string& value, int row, int column, bool sendNow)
    {
        if (row < 0 || row > 1 || !QJDisplayRows::Write(text[row], W, value, column))
            return;
        dirty = true;
        if (sendNow)
            OnIdle();
    }

    // Blanks both rows and marks every column as changed.
    void Clear(bool sendNow)
    {
        for (int row = 0; row < 2; ++row) {
            QJDisplayRows::Fill(text[row], W, ' ');
            for (int i = 0; i < W; ++i)
                sent[row][i] = char(~text[row][i]);
        }
        dirty = true;
        if (sendNow)
            OnIdle();
    }

    // Sends the changed span of each row when the client may transmit; otherwise the
    // change stays pending for a later call.
    void OnIdle()
    {
        if (!dirty || !client.CanTransmit())
            return;
        for (int row = 0; row < 2; ++row) {
            int first = 0, last = 0;
            if (QJDisplayRows::Difference(text[row], sent[row], W, first, last))
                SendText(&text[row][first], static_cast<unsigned long>(last - first + 1), row, first);
        }
        dirty = false;
    }

    // Records a span as sent and sends it.
    void SendText(const char* data, unsigned long length, int row, int column)
    {
        for (unsigned long i = 0; i < length && column + int(i) < W; ++i)
            sent[row][column + i] = data[i];
        SendTextData(client, data, length, row, column);
    }

    // The row's characters; empty for a row that does not exist.
    std::string GetText(int row) const { return row == 0 || row == 1 ? std::string(text[row]) : std::string(); }

    // The message that carries a span; models with another format override it.
    virtual void SendTextData(QJDisplayClient& to, const char* data, unsigned long length, int row, int column) const
    {
        QJDisplayRows::SendQJText(to, data, length, Line(row), column);
    }

protected:
    char text[2][W + 1] = {};
    char sent[2][W + 1] = {};
    QJDisplayClient& client;
    bool dirty = false;
};

// The same display sending its text without a manufacturer header.
template <int W, int N>
class MinimalDisplay : public QJDisplay<W, N> {
public:
    using QJDisplay<W, N>::QJDisplay;

    void SendTextData(QJDisplayClient& to, const char* data, unsigned long length, int row, int column) const override
    {
        QJDisplayRows::SendMinimalText(to, data, length, QJDisplay<W, N>::Line(row), column);
    }
};

// A left and a right display of width W used as one logical display.
template <int W>
struct DoubleDisplay {
    explicit DoubleDisplay(QJDisplayClient& client) : left(client), right(client) {}

    QJDisplay<W, 0> left;
    QJDisplay<W, 1> right;
};
