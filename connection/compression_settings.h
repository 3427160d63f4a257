#pragma once

// Names and defaults of the message-compression settings in the application profile.
namespace ZipMessageSettings {
inline constexpr const char* Section = "ZipMessage";
inline constexpr const char* EnabledValue = "ZipMsg";
inline constexpr int DefaultEnabled = 1;
inline constexpr const char* MinimumSizeValue = "MinPackageSize";
inline constexpr int DefaultMinimumSize = 0; // 0 stands for DefaultThreshold
inline constexpr int DefaultThreshold = 1024;
} // namespace ZipMessageSettings

// When a message body is compressed before it is sent. A new object never compresses; the session
// configures both buffers of a connection from the settings above after every connect. Received
// compressed bodies are expanded whatever the settings say.
class CCompressionSettings
{
public:
    // enabled: 0 never compress; any other value compresses and is sent as the frame's compressed flag.
    // minimumSize: bodies shorter than this go plain; 0 means 1,024.
    void Configure(int enabled, int minimumSize)
    {
        m_enabled = enabled;
        m_minimumSize = minimumSize == 0 ? ZipMessageSettings::DefaultThreshold : minimumSize;
    }

    int GetEnabled() const { return m_enabled; }
    int GetMinimumSize() const { return m_minimumSize; }

private:
    int m_enabled = 0;
    int m_minimumSize = ZipMessageSettings::DefaultThreshold;
};
