#pragma once

// Maps the percentage of one step into the percentage of a whole: the step fills the inner range of
// the current outer range. The arithmetic is single precision, so the end of a range is reached exactly
// (a step that ends 0..95 at 100% reports 95).
class CProgressMapper
{
public:
    virtual ~CProgressMapper() = default;

    void SetOuterRange(int start, int end)
    {
        m_outerStart = start;
        m_outerEnd = end;
    }
    void SetInnerRange(int start, int end)
    {
        m_innerStart = start;
        m_innerEnd = end;
    }

    // v = ((inner end - inner start) * p * 0.01 + inner start) * (outer end - outer start) * 0.01
    //     + outer start, truncated toward zero, goes to OnReport.
    void Report(int percent);

protected:
    virtual void OnReport(int /*percent*/) { }

private:
    int m_outerStart = 0;
    int m_outerEnd = 100;
    int m_innerStart = 0;
    int m_innerEnd = 0;
};
