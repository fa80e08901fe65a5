#include "notifications/uSound.h"

#include "core/uPaths.h"
#include "settings/uOptions.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFile>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

#include <array>

Q_LOGGING_CATEGORY(lcSound, "taq.sound")

TSound::TSound(std::unique_ptr<TSoundOutput> output) : output_(std::move(output)) {}

TSound::~TSound() = default;

void TSound::Play(int slot) {
    if (slot < 0 || slot >= kSlots || !output_)
        return;
    if (Options() && !Options()->SoundWanted(slot))
        return;
    output_->Play(slot);
}

QStringList SoundFiles(const QString& programFolder) {
    return {programFolder + QStringLiteral("Sound/message.mp3"), programFolder + QStringLiteral("Sound/sent.mp3"),
            programFolder + QStringLiteral("Sound/online.mp3")};
}

namespace {
class TMediaSoundOutput : public TSoundOutput {
public:
    explicit TMediaSoundOutput(const QStringList& files) {
        if (QMediaDevices::audioOutputs().isEmpty()) {
            qCInfo(lcSound) << "no audio device: sounds stay silent";
            return;
        }
        for (int slot = 0; slot < int(slots_.size()) && slot < files.size(); ++slot) {
            if (!QFile::exists(files[slot])) {
                qCInfo(lcSound) << "missing sound" << files[slot];
                continue;
            }
            TSlot& s = slots_[slot];
            s.output = std::make_unique<QAudioOutput>();
            s.output->setVolume(1.0f);
            s.player = std::make_unique<QMediaPlayer>();
            s.player->setAudioOutput(s.output.get());
            QObject::connect(s.player.get(), &QMediaPlayer::errorOccurred, s.player.get(),
                             [file = files[slot]](QMediaPlayer::Error, const QString& text) {
                                 qCInfo(lcSound) << "sound failed" << file << text;
                             });
            s.player->setSource(QUrl::fromLocalFile(files[slot]));
        }
    }

    ~TMediaSoundOutput() override {
        // The players go before the outputs they play into.
        for (TSlot& s : slots_)
            s.player.reset();
    }

    void Play(int slot) override {
        if (slot < 0 || slot >= int(slots_.size()))
            return;
        if (!HasSound(slot))
            return;
        QMediaPlayer* player = slots_[slot].player.get();
        slots_[slot].output->setVolume(1.0f);
        player->setPosition(0);
        player->play();
    }

    bool HasSound(int slot) const override {
        if (slot < 0 || slot >= int(slots_.size()))
            return false;
        const QMediaPlayer* player = slots_[slot].player.get();
        return player && player->error() == QMediaPlayer::NoError;
    }

private:
    struct TSlot {
        std::unique_ptr<QAudioOutput> output;
        std::unique_ptr<QMediaPlayer> player;
    };
    std::array<TSlot, TSound::kSlots> slots_;
};

std::unique_ptr<TSound>& ProgramSound() {
    static std::unique_ptr<TSound> sound;
    return sound;
}
} // namespace

std::unique_ptr<TSoundOutput> OpenSoundOutput(const QStringList& files) {
    return std::make_unique<TMediaSoundOutput>(files);
}

void OpenSound(std::unique_ptr<TSoundOutput> output) {
    if (!output)
        output = OpenSoundOutput(SoundFiles(ProgramFolder()));
    ProgramSound() = std::make_unique<TSound>(std::move(output));
}

void CloseSound() { ProgramSound().reset(); }

TSound* Sound() { return ProgramSound().get(); }

void PlaySound(int slot) {
    if (TSound* sound = Sound())
        sound->Play(slot);
}
