#pragma once

class CMainFrame;

// The Delta Transfer toolbar button: pressed exactly while the option "Delta Transfer" is on (read
// afresh at each update, so a change made in the Options dialog shows too); pressing it turns the
// option over and saves it. Enabled while logged in. User-interface thread; the frame must outlive
// the object.
class CDeltaTransferCommand
{
public:
    explicit CDeltaTransferCommand(CMainFrame& frame)
        : m_frame(frame)
    { }

    void Install();

private:
    void Toggle();
    bool OptionOn() const;

    CMainFrame& m_frame;
};
