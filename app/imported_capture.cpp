#include "app/imported_capture.h"

void CImportedCapture::Set(std::vector<std::uint64_t> times, std::vector<TimingFinding> findings) {
    m_times = std::make_shared<const std::vector<std::uint64_t>>(std::move(times));
    m_findings = std::move(findings);
}

void CImportedCapture::Forget() {
    m_times.reset();
    m_findings.clear();
}

// The window has cleared the marks and the log has forgotten its times by now.
void CImportedCapture::OnCaptureBegin() {
    if (!m_times) {
        return;
    }
    m_log.UseCaptureTimes(m_times);
    for (const TimingFinding& finding : m_findings) {
        m_marks.Add(finding);
    }
}
