/*
 * Turns raw audio bytes of four sample formats into interleaved float samples, joins pieces into
 * one clip and writes floats back as bytes. The first piece appended to an empty clip sets its
 * rate and channel count, and later pieces go through ConvertPcm when theirs differ. ReadSample
 * and WriteSamples are the two ends of the path, with floats in the range -1 to 1 between them.
 */
#include "platform/sound/uPcm.h"

#include <QAudioBuffer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// One sample of a format as a float in -1..1.
float ReadSample(const char* at, QAudioFormat::SampleFormat format) {
    switch (format) {
    case QAudioFormat::UInt8:
        // Unsigned 8-bit audio has its silence at 128: 0 becomes -1, 128 becomes 0 and 255 about
        // 0.992.
        return (float(*reinterpret_cast<const quint8*>(at)) - 128.0f) / 128.0f;
    case QAudioFormat::Int16: {
        qint16 v;
        // Copied bytewise because the data pointer need not be aligned for the sample type.
        std::memcpy(&v, at, sizeof v);
        return float(v) / 32768.0f;
    }
    case QAudioFormat::Int32: {
        qint32 v;
        std::memcpy(&v, at, sizeof v);
        return float(double(v) / 2147483648.0);
    }
    case QAudioFormat::Float: {
        float v;
        std::memcpy(&v, at, sizeof v);
        // A NaN or infinity becomes silence, as it would otherwise spread through the mixing and
        // interpolation in ConvertPcm.
        return std::isfinite(v) ? v : 0.0f;
    }
    default:
        return 0.0f;
    }
}

// Zero means the format is not supported; AppendAudioBytes and WriteSamples refuse it on that
// value.
int BytesPerSample(QAudioFormat::SampleFormat format) {
    switch (format) {
    case QAudioFormat::UInt8:
        return 1;
    case QAudioFormat::Int16:
        return 2;
    case QAudioFormat::Int32:
    case QAudioFormat::Float:
        return 4;
    default:
        return 0;
    }
}
} // namespace

bool AppendAudioBytes(TPcm& pcm, const char* data, qsizetype bytes, const QAudioFormat& format) {
    const int sampleBytes = BytesPerSample(format.sampleFormat());
    const int channels = format.channelCount();
    if (sampleBytes == 0 || channels <= 0 || format.sampleRate() <= 0 || !data || bytes <= 0)
        return false;
    // Rounds down to whole frames: 10 bytes of 16-bit stereo give 2 frames, and the last 2 bytes
    // are ignored.
    const qsizetype frames = bytes / (qsizetype(sampleBytes) * channels);
    if (frames == 0)
        return false;
    TPcm piece;
    piece.SampleRate = format.sampleRate();
    piece.Channels = channels;
    piece.Samples.resize(std::size_t(frames * channels));
    for (qsizetype i = 0; i < frames * channels; ++i)
        piece.Samples[std::size_t(i)] = ReadSample(data + i * sampleBytes, format.sampleFormat());
    if (pcm.Samples.empty()) {
        pcm = std::move(piece);
        return true;
    }
    // The clip keeps its own format, and the new piece is adapted to it before its samples are
    // joined on.
    if (piece.SampleRate != pcm.SampleRate || piece.Channels != pcm.Channels)
        piece = ConvertPcm(piece, pcm.SampleRate, pcm.Channels);
    pcm.Samples.insert(pcm.Samples.end(), piece.Samples.begin(), piece.Samples.end());
    return true;
}

bool AppendAudioBuffer(TPcm& pcm, const QAudioBuffer& buffer) {
    if (!buffer.isValid())
        return false;
    return AppendAudioBytes(pcm, buffer.constData<char>(), buffer.byteCount(), buffer.format());
}

// Resamples by linear interpolation between neighbouring frames and maps the channels in the same
// pass. With equal rates the step is 1 and the fraction 0, so only the channels change.
TPcm ConvertPcm(const TPcm& pcm, int sampleRate, int channels) {
    TPcm out;
    out.SampleRate = sampleRate;
    out.Channels = channels;
    if (pcm.IsEmpty() || sampleRate <= 0 || channels <= 0)
        return out;
    const qint64 inFrames = pcm.Frames();
    const int inChannels = pcm.Channels;
    // The source channel each output channel reads; -1 mixes all of them down.
    auto channelValue = [&](qint64 frame, int channel) {
        const float* f = pcm.Samples.data() + frame * inChannels;
        // Going down to mono averages all source channels, which keeps the sum within the range of
        // its inputs.
        if (channels == 1 && inChannels > 1) {
            float sum = 0;
            for (int c = 0; c < inChannels; ++c)
                sum += f[c];
            return sum / float(inChannels);
        }
        // Otherwise channels are copied by index, the last one repeating: mono fills both sides of
        // stereo, and six channels to two keep the first two.
        return f[std::min(channel, inChannels - 1)];
    };
    const qint64 outFrames =
        sampleRate == pcm.SampleRate ? inFrames : qint64(double(inFrames) * sampleRate / pcm.SampleRate);
    out.Samples.resize(std::size_t(outFrames * channels));
    // Source frames per output frame. From 24000 to 48000 it is 0.5, so output frame 1 lies
    // halfway between source frames 0 and 1.
    const double step = double(pcm.SampleRate) / sampleRate;
    for (qint64 i = 0; i < outFrames; ++i) {
        const double at = double(i) * step;
        const qint64 first = std::min(qint64(at), inFrames - 1);
        // At the end both neighbours are the last frame, so its value is held: 2 frames doubled to
        // 4 put output frame 3 at 1.5, where first and second are both 1.
        const qint64 second = std::min(first + 1, inFrames - 1);
        const float part = float(at - double(first));
        for (int c = 0; c < channels; ++c) {
            const float a = channelValue(first, c);
            const float b = channelValue(second, c);
            out.Samples[std::size_t(i * channels + c)] = a + (b - a) * part;
        }
    }
    return out;
}

// The count is in samples, not frames, and out must have room for count times the sample size. An
// unsupported format returns false before anything is written.
bool WriteSamples(const float* values, qsizetype count, QAudioFormat::SampleFormat format, char* out) {
    if (BytesPerSample(format) == 0)
        return false;
    for (qsizetype i = 0; i < count; ++i) {
        // Louder values are cut to full scale, since they would overflow the integer formats
        // below.
        const float v = std::clamp(values[i], -1.0f, 1.0f);
        switch (format) {
        case QAudioFormat::UInt8:
            // Scaling by 127 keeps both ends inside a byte: -1 gives 1, 0 gives 128 and 1 gives
            // 255.
            out[i] = char(quint8(std::lround(v * 127.0f) + 128));
            break;
        case QAudioFormat::Int16: {
            const qint16 s = qint16(std::lround(v * 32767.0f));
            std::memcpy(out + i * 2, &s, sizeof s);
            break;
        }
        case QAudioFormat::Int32: {
            // Computed in double because a float would round 2147483647 up to 2147483648, which no
            // longer fits.
            const qint32 s = qint32(std::llround(double(v) * 2147483647.0));
            std::memcpy(out + i * 4, &s, sizeof s);
            break;
        }
        case QAudioFormat::Float:
            std::memcpy(out + i * 4, &v, sizeof v);
            break;
        default:
            break;
        }
    }
    return true;
}
