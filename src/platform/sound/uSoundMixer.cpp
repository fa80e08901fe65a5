/*
 * Adds the playing sounds together in float and writes them out in the format the output pulls.
 * SetFormat and SetSound keep a converted copy of each sound, Play adds a voice at frame 0, and
 * readData moves the voices along, drops the finished ones and counts the silence that follows.
 * Play needs a valid format, so SetFormat comes first.
 */
#include "platform/sound/uSoundMixer.h"

#include <algorithm>

// Unbuffered: a buffer would read silence ahead of the next play.
TSoundMixer::TSoundMixer(QObject* parent) : QIODevice(parent) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool TSoundMixer::SetFormat(const QAudioFormat& format) {
    // Voices count in converted frames, which a new rate would shift.
    voices_.clear();
    const float probe = 0;
    char scratch[8];
    if (!format.isValid() || !WriteSamples(&probe, 1, format.sampleFormat(), scratch)) {
        format_ = QAudioFormat();
        return false;
    }
    // The sample format matters only in readData, so Int16 to Float at the same rate keeps the
    // converted sounds.
    if (format.sampleRate() != format_.sampleRate() || format.channelCount() != format_.channelCount())
        for (TSound& s : sounds_)
            s.converted = ConvertPcm(s.source, format.sampleRate(), format.channelCount());
    format_ = format;
    return true;
}

void TSoundMixer::SetSound(int slot, TPcm pcm) {
    if (slot < 0)
        return;
    if (std::size_t(slot) >= sounds_.size())
        sounds_.resize(std::size_t(slot) + 1);
    // A voice's position could lie past the end of a shorter new sound.
    std::erase_if(voices_, [slot](const TVoice& v) { return v.slot == slot; });
    TSound& s = sounds_[std::size_t(slot)];
    s.source = std::move(pcm);
    s.converted =
        format_.isValid() ? ConvertPcm(s.source, format_.sampleRate(), format_.channelCount()) : TPcm();
}

bool TSoundMixer::HasSound(int slot) const {
    return slot >= 0 && std::size_t(slot) < sounds_.size() && !sounds_[std::size_t(slot)].source.IsEmpty();
}

bool TSoundMixer::Play(int slot) {
    if (!HasSound(slot) || !format_.isValid() || sounds_[std::size_t(slot)].converted.IsEmpty())
        return false;
    int playing = 0;
    for (const TVoice& v : voices_)
        playing += v.slot == slot ? 1 : 0;
    if (playing >= MaxVoicesPerSound) {
        // The voices of a slot are in the order they started: the first has played longest.
        auto oldest =
            std::find_if(voices_.begin(), voices_.end(), [slot](const TVoice& v) { return v.slot == slot; });
        voices_.erase(oldest);
    }
    voices_.push_back({slot, 0});
    quietSoFar_ = 0;
    // Arms OnQuiet again for the silence after this play.
    quietTold_ = false;
    return true;
}

qint64 TSoundMixer::bytesAvailable() const {
    // The mixer never runs dry: silence follows the sounds.
    return QIODevice::bytesAvailable() + (format_.isValid() ? format_.bytesForFrames(4096) : 0);
}

qint64 TSoundMixer::readData(char* data, qint64 maxSize) {
    const int frameBytes = format_.isValid() ? format_.bytesPerFrame() : 0;
    if (frameBytes <= 0)
        return 0;
    // Whole frames only: 1002 bytes at 4 per frame give 250 frames, 1000 bytes.
    const qint64 frames = maxSize / frameBytes;
    if (frames <= 0)
        return 0;
    const int channels = format_.channelCount();
    mix_.assign(std::size_t(frames * channels), 0.0f);
    for (TVoice& voice : voices_) {
        const TPcm& pcm = sounds_[std::size_t(voice.slot)].converted;
        // With 1000 frames asked and 300 left, 300 are added and the rest gets nothing from this
        // voice.
        const qint64 count = std::min(frames, pcm.Frames() - voice.frame);
        const float* from = pcm.Samples.data() + voice.frame * channels;
        for (qint64 i = 0; i < count * channels; ++i)
            mix_[std::size_t(i)] += from[i];
        voice.frame += count;
    }
    std::erase_if(voices_, [this](const TVoice& v) {
        return v.frame >= sounds_[std::size_t(v.slot)].converted.Frames();
    });
    // Clipping comes after the sum: 0.8 and 0.7 add to 1.5 and are written as 1.
    WriteSamples(mix_.data(), qsizetype(mix_.size()), format_.sampleFormat(), data);
    if (voices_.empty() && !quietTold_) {
        quietSoFar_ += frames;
        if (quietSoFar_ >= QuietFrames) {
            // Set before the call, so a Play inside OnQuiet can arm it again.
            quietTold_ = true;
            if (OnQuiet)
                OnQuiet();
        }
    }
    return frames * frameBytes;
}
