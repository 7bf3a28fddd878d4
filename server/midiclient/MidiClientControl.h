#pragma once
// The server's side of the MIDI client control block: every field the server writes and
// every answer it reads back.
//
// Thread contract: the port, channel and HUI fields are written from the main thread
// (menus, preferences); the rescan and load requests from the server thread; the save
// request and the magic from the main thread at exit. Each call touches its own fields
// only, so the two threads never need a lock between them.
struct MidiClientMem;

class MidiClientControl {
public:
    // The block stays owned by the caller and must outlive this object.
    explicit MidiClientControl(MidiClientMem& block) : m_Block(block) {}

    // At start-up: the server's process id, both ports off, then the magic (last, so a
    // MIDI client that sees the magic also sees the process id).
    void Stamp(int serverPid);
    // The MIDI client quits when it sees this.
    void ClearMagic();
    // Its process id is set and names a live process (0 and -1 mean none).
    bool IsMidiClientRunning() const;

    int Output() const;
    void SetOutput(int port);
    int Input() const;
    void SetInput(int port);
    // Channels outside 0..15 are never enabled, and setting or toggling them does nothing
    // (false).
    bool IsChannelEnabled(int channel) const;
    bool SetChannel(int channel, bool on);
    bool ToggleChannel(int channel);
    bool UseHUI() const;
    void SetUseHUI(bool on);
    bool IgnoreHUIHeartbeat() const;
    void SetIgnoreHUIHeartbeat(bool on);

    void RaiseRescan();
    void RaiseLoad();
    void RaiseSave();
    // The load request is still raised: the program started with it has not come up.
    bool LoadPending() const;

    // Waits for the MIDI client to answer the save request: while it runs, sleeps 50 ms
    // and checks the request, at most 99 times (4.95 s). Returns the number of sleeps.
    int WaitForSave();

    static constexpr int kSavePollMs = 50;
    static constexpr int kSavePolls = 99;

private:
    MidiClientMem& m_Block;
};
