/*
 * Decodes files into sounds held per slot and plays them through one output that opens on demand.
 * Load starts a decoder whose buffers gather in loads_, DecoderDone hands the result to the mixer,
 * and Play adds a voice there, opening the output first when none is open. The output then pulls
 * from the mixer until the mixer reports quiet, which closes the output from the event loop.
 */
#include "platform/sound/uSamplePlayer.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioDevice>
#include <QAudioSink>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcSamples, "taq.sound")

namespace {
// The device's buffer: short enough that a play starts at once, long enough not to break up
// on a busy machine.
constexpr qint64 kBufferMicroseconds = 100000;
} // namespace

QAudioFormat TSamplePlayer::WantedFormat() {
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

TSamplePlayer::TSamplePlayer(QObject* parent) : QObject(parent) {
    mixer_.OnQuiet = [this] {
        // Told from inside the output's pull: the output is closed after it returned.
        QTimer::singleShot(0, this, &TSamplePlayer::CloseWhenQuiet);
    };
}

TSamplePlayer::~TSamplePlayer() {
    CloseOutput();
    // Decoders are made without a parent, so those still running are deleted here.
    for (TLoad& load : loads_)
        delete load.decoder;
}

void TSamplePlayer::Load(int slot, const QString& fileName) {
    if (slot < 0)
        return;
    // Slot 4 in an empty list makes five entries, the first four idle.
    if (std::size_t(slot) >= loads_.size())
        loads_.resize(std::size_t(slot) + 1);
    TLoad& load = loads_[std::size_t(slot)];
    // Deleting the old decoder also drops its connections, so it cannot report into the slot's new
    // load; a play that waited for it is forgotten with it.
    delete load.decoder;
    load = TLoad();
    mixer_.SetSound(slot, TPcm());
    if (!QFileInfo(fileName).isFile()) {
        qCInfo(lcSamples) << "missing sound" << fileName;
        return;
    }
    auto* decoder = new QAudioDecoder;
    if (!decoder->isSupported()) {
        qCInfo(lcSamples) << "no audio decoder: sounds stay silent";
        delete decoder;
        return;
    }
    // Set before start(), since DecoderDone ignores a slot without a decoder.
    load.decoder = decoder;
    connect(decoder, &QAudioDecoder::bufferReady, this, [this, slot, decoder] {
        // Looked up by slot at each signal: a later Load may resize loads_ and move its entries.
        TLoad& l = loads_[std::size_t(slot)];
        while (decoder->bufferAvailable())
            AppendAudioBuffer(l.pcm, decoder->read());
    });
    connect(decoder, &QAudioDecoder::finished, this, [this, slot] { DecoderDone(slot, true); });
    connect(decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this,
            [this, slot, decoder, fileName](QAudioDecoder::Error) {
                qCInfo(lcSamples) << "sound does not decode" << fileName << decoder->errorString();
                DecoderDone(slot, false);
            });
    decoder->setSource(QUrl::fromLocalFile(fileName));
    decoder->start();
}

void TSamplePlayer::DecoderDone(int slot, bool ok) {
    TLoad& load = loads_[std::size_t(slot)];
    if (!load.decoder)
        return;
    // The decoder is inside its own signal: it goes once that returned.
    load.decoder->disconnect(this);
    load.decoder->deleteLater();
    load.decoder = nullptr;
    if (ok && !load.pcm.IsEmpty())
        mixer_.SetSound(slot, std::move(load.pcm));
    load.pcm = TPcm();
    // The flag is cleared first; after a failed decode Play finds neither sound nor decoder and
    // returns.
    if (std::exchange(load.playWanted, false))
        Play(slot);
}

bool TSamplePlayer::Loaded(int slot) const {
    return mixer_.HasSound(slot);
}

bool TSamplePlayer::Loading(int slot) const {
    return slot >= 0 && std::size_t(slot) < loads_.size() && loads_[std::size_t(slot)].decoder;
}

// A decoder still running for the slot goes on, and its sound replaces this one when it finishes
// well.
void TSamplePlayer::SetSound(int slot, TPcm pcm) {
    mixer_.SetSound(slot, std::move(pcm));
}

void TSamplePlayer::Play(int slot) {
    if (!mixer_.HasSound(slot)) {
        if (Loading(slot))
            loads_[std::size_t(slot)].playWanted = true;
        return;
    }
    if (output_) {
        mixer_.Play(slot);
        return;
    }
    const std::optional<QAudioFormat> format = OutputFormat();
    // SetFormat stops all voices, so it has to come before the play.
    if (!format || !mixer_.SetFormat(*format))
        return;
    // framesForDuration takes microseconds: 1000 ms at 44100 Hz gives 44100 frames.
    mixer_.QuietFrames = format->framesForDuration(qint64(QuietMs) * 1000);
    // The voice is there before the device first pulls.
    mixer_.Play(slot);
    // If this gives null, the voice waits unheard and the next play's SetFormat drops it.
    output_ = OpenOutput(*format, &mixer_);
}

void TSamplePlayer::CloseWhenQuiet() {
    // A play since the quiet was told keeps the output.
    if (output_ && mixer_.VoiceCount() == 0)
        CloseOutput();
}

void TSamplePlayer::OutputFailed() {
    // A sink leads here from its own signal, so it is released later, from the event loop.
    QTimer::singleShot(0, this, &TSamplePlayer::CloseOutput);
}

void TSamplePlayer::CloseOutput() {
    // Stopped before it is released: a running PulseAudio sink that is released handles its
    // own pending pulls after its stream is gone, and libpulse aborts the program.
    if (auto* sink = qobject_cast<QAudioSink*>(output_.get()))
        sink->stop();
    output_.reset();
}

std::optional<QAudioFormat> TSamplePlayer::OutputFormat() const {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return std::nullopt;
    const QAudioFormat wanted = WantedFormat();
    return device.isFormatSupported(wanted) ? wanted : device.preferredFormat();
}

std::unique_ptr<QObject> TSamplePlayer::OpenOutput(const QAudioFormat& format, QIODevice* source) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return nullptr;
    auto sink = std::make_unique<QAudioSink>(device, format);
    // Has to be set before start(): 100 ms of 44100 Hz stereo Int16 is 4410 frames of 4 bytes,
    // 17640 bytes.
    sink->setBufferSize(format.bytesForDuration(kBufferMicroseconds));
    sink->start(source);
    if (sink->error() != QAudio::NoError || sink->state() == QAudio::StoppedState) {
        qCInfo(lcSamples) << "audio output does not open:" << device.description();
        return nullptr;
    }
    // Connected after the start succeeded, so a failed start is reported by the null alone.
    connect(sink.get(), &QAudioSink::stateChanged, this, [this, sink = sink.get()](QAudio::State state) {
        if (state == QAudio::StoppedState && sink->error() != QAudio::NoError) {
            qCInfo(lcSamples) << "audio output failed";
            OutputFailed();
        }
    });
    return sink;
}
