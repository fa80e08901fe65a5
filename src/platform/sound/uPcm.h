#pragma once
// Decoded sound in memory: interleaved float frames (-1..1) at a sample rate with a channel
// count, and the conversions the sound output needs: from a decoder's buffers of any sample
// format, to another rate and channel count, and into the bytes of an output's sample format.

#include <QAudioFormat>

#include <vector>

class QAudioBuffer;

struct TPcm {
    int SampleRate = 0;
    int Channels = 0;
    std::vector<float> Samples; // Frames() * Channels values, frame after frame

    qint64 Frames() const { return Channels > 0 ? qint64(Samples.size()) / Channels : 0; }
    bool IsEmpty() const { return Frames() == 0 || SampleRate <= 0; }
};

// Appends a decoder's buffer to pcm. The first buffer sets the rate and the channels; a later
// buffer of another rate or channel count is converted to the first one's. Buffers of an
// unknown sample format are skipped. False when the buffer added nothing.
bool AppendAudioBuffer(TPcm& pcm, const QAudioBuffer& buffer);
// The same for raw bytes in a format (what AppendAudioBuffer reads out of a buffer).
bool AppendAudioBytes(TPcm& pcm, const char* data, qsizetype bytes, const QAudioFormat& format);

// The sound at another rate (linear interpolation) and channel count: one channel is copied to
// every channel, more channels are mixed down to one, and otherwise channel i takes channel i
// of the source, the last one for channels the source lacks.
TPcm ConvertPcm(const TPcm& pcm, int sampleRate, int channels);

// Writes count float values (clamped to -1..1) as samples of the format's sample format; false
// (and nothing written) for a sample format it does not know.
bool WriteSamples(const float* values, qsizetype count, QAudioFormat::SampleFormat format, char* out);
