/*
 * Scales a percentage through two nested ranges: 50 with inner 0..50 and outer 50..100 becomes 25,
 * then 62.5, reported as 62.
 */
#include "transfer/progress_mapper.h"

void CProgressMapper::Report(int percent)
{
    const float factor = 0.01f;
    const float inner = static_cast<float>(m_innerEnd - m_innerStart) * static_cast<float>(percent) * factor
        + static_cast<float>(m_innerStart);
    const float value
        = inner * static_cast<float>(m_outerEnd - m_outerStart) * factor + static_cast<float>(m_outerStart);
    OnReport(static_cast<int>(value));
}
