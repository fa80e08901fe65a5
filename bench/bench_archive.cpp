// Speed and size of the local message archive:
//  - archiving: messages handed over by the main thread (the recorder's copy and the queue
//    append, per message) and filed by the writer (messages per second, batches of one
//    transaction each), into an empty archive;
//  - search over an archive of N messages (default 1,000,000) in 5,000 conversations: the time
//    from Search to the answer on the main thread for one word (rare, common), a common prefix,
//    three-word prefix queries, a phrase and one conversation; first run and median of the next;
//  - the database's size against the raw text (UTF-8) it holds, index included.
// Texts are made from a Russian and English vocabulary with a Zipf-like word frequency.
// Prints figures; asserts nothing about time.
//
//   bench_archive [--messages N] [--keep DIR]     (--keep: build the archive once in DIR and
//                                                  reuse it in later runs)
#include "archive/uArchiveRecorder.h"
#include "archive/uMessageArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace {
const char* const russian[] = {"привет",    "как",         "дела",       "что",
                               "это",       "да",          "нет",        "не",
                               "я",         "ты",          "мы",         "вы",
                               "он",        "она",         "они",        "в",
                               "на",        "и",           "а",          "но",
                               "с",         "у",           "к",          "по",
                               "за",        "из",          "от",         "до",
                               "о",         "про",         "для",        "тебя",
                               "меня",      "тебе",        "мне",        "нас",
                               "вас",       "его",         "её",         "их",
                               "сегодня",   "завтра",      "вчера",      "сейчас",
                               "потом",     "уже",         "ещё",        "тоже",
                               "очень",     "хорошо",      "плохо",      "отлично",
                               "нормально", "спасибо",     "пожалуйста", "конечно",
                               "может",     "можно",       "нужно",      "надо",
                               "будет",     "было",        "был",        "была",
                               "есть",      "буду",        "будем",      "давай",
                               "давайте",   "пойдём",      "приеду",     "приедешь",
                               "приезжай",  "встретимся",  "встреча",    "встречу",
                               "дача",      "дачу",        "даче",       "дачный",
                               "дачей",     "море",        "моря",       "морю",
                               "мореходка", "выходные",    "выходных",   "суббота",
                               "субботу",   "воскресенье", "неделя",     "неделе",
                               "работа",    "работу",      "работе",     "работаю",
                               "работает",  "дом",         "дома",       "домой",
                               "город",     "города",      "городе",     "машина",
                               "машину",    "машине",      "поезд",      "поезде",
                               "билеты",    "билет",       "утром",      "вечером",
                               "днём",      "ночью",       "время",      "времени",
                               "часов",     "час",         "минут",      "минуту",
                               "день",      "дня",         "дней",       "год",
                               "года",      "лет",         "мама",       "маме",
                               "папа",      "папе",        "брат",       "сестра",
                               "друзья",    "друзей",      "друг",       "подруга",
                               "ребята",    "дети",        "детей",      "школа",
                               "школе",     "институт",    "экзамен",    "экзамены",
                               "сессия",    "отпуск",      "отпуске",    "отдых",
                               "погода",    "погоды",      "дождь",      "снег",
                               "солнце",    "холодно",     "тепло",      "жарко",
                               "купил",     "купила",      "купить",     "магазин",
                               "магазине",  "деньги",      "денег",      "рублей",
                               "фото",      "фотографии",  "видео",      "фильм",
                               "фильмы",    "кино",        "музыка",     "песня",
                               "книга",     "книгу",       "читал",      "смотрел",
                               "слушал",    "видел",       "знаю",       "знаешь",
                               "думаю",     "думаешь",     "хочу",       "хочешь",
                               "хотел",     "могу",        "можешь",     "люблю",
                               "любишь",    "скучаю",      "жду",        "ждём",
                               "позвони",   "напиши",      "пиши",       "звони",
                               "телефон",   "номер",       "адрес",      "улица",
                               "метро",     "остановка",   "кафе",       "ресторан",
                               "пицца",     "чай",         "кофе",       "ужин",
                               "обед",      "завтрак",     "праздник",   "день рождения",
                               "подарок",   "поздравляю",  "счастья",    "здоровья",
                               "удачи",     "новый",       "новая",      "новое",
                               "старый",    "большой",     "маленький",  "красивый",
                               "интересно", "смешно",      "грустно",    "весело",
                               "скучно",    "странно",     "понятно",    "ладно",
                               "окей",      "короче",      "вообще",     "кстати",
                               "просто",    "правда",      "точно",      "совсем",
                               "почти",     "всегда",      "никогда",    "иногда",
                               "здесь",     "там",         "туда",       "сюда",
                               "где",       "куда",        "когда",      "почему",
                               "зачем",     "кто",         "сколько",    "какой",
                               "какая",     "проект",      "задача",     "задачу",
                               "отчёт",     "начальник",   "совещание",  "созвон",
                               "письмо",    "ёлка",        "ёлку",       "лес",
                               "река",      "озеро",       "рыбалка",    "шашлык",
                               "баня",      "огород",      "клубника",   "яблоки",
                               "грибы"};
const char* const english[] = {
    "hi",      "hello",    "how",    "are",     "you",      "ok",       "yes",     "no",      "the",
    "a",       "to",       "and",    "of",      "in",       "is",       "it",      "that",    "for",
    "on",      "with",     "at",     "this",    "we",       "can",      "will",    "see",     "meet",
    "meeting", "tomorrow", "today",  "tonight", "weekend",  "saturday", "sunday",  "work",    "home",
    "project", "deadline", "report", "call",    "me",       "later",    "thanks",  "thank",   "great",
    "good",    "cool",     "nice",   "sorry",   "late",     "train",    "ticket",  "tickets", "dinner",
    "lunch",   "coffee",   "beer",   "party",   "birthday", "gift",     "movie",   "music",   "photo",
    "photos",  "link",     "send",   "sent",    "check",    "email",    "phone",   "number",  "address",
    "street",  "sea",      "beach",  "holiday", "vacation", "flight",   "hotel",   "booking", "price",
    "money",   "buy",      "bought", "shop",    "new",      "old",      "big",     "small",   "happy",
    "funny",   "sad",      "busy",   "free",    "time",     "day",      "week",    "month",   "year",
    "friend",  "friends",  "family", "mom",     "dad",      "brother",  "sister",  "kids",    "school",
    "exam",    "exams",    "study",  "book",    "read",     "watch",    "watched", "listen",  "know",
    "think",   "want",     "love",   "miss",    "wait",     "waiting",  "soon",    "now",     "then",
    "already", "still",    "maybe",  "sure",    "really",   "just"};
const char* const tails[] = {"", "", "", "", "", "!", "?", ")", "))", "...", " :)", " 😀", "!!!"};

// Messages with a Zipf-like word frequency: a few very common words, a long tail of rare ones.
class TTextMaker {
public:
    explicit TTextMaker(unsigned seed) : random_(seed) {
        for (const char* w : russian)
            ru_.append(QString::fromUtf8(w));
        for (const char* w : english)
            en_.append(QString::fromUtf8(w));
        ruRank_ = Weights(ru_.size());
        enRank_ = Weights(en_.size());
    }

    QString Text() {
        const bool inEnglish = std::uniform_int_distribution<int>(0, 9)(random_) < 3;
        const QStringList& words = inEnglish ? en_ : ru_;
        std::discrete_distribution<int>& rank = inEnglish ? enRank_ : ruRank_;
        // Mostly short chat lines, now and then a longer one.
        int count = 2 + std::geometric_distribution<int>(0.14)(random_);
        count = std::min(count, 60);
        QString text;
        for (int i = 0; i < count; ++i) {
            QString w = words[rank(random_)];
            if (i == 0)
                w[0] = w[0].toUpper();
            if (!text.isEmpty())
                text += std::uniform_int_distribution<int>(0, 7)(random_) == 0 ? QStringLiteral(", ")
                                                                               : QStringLiteral(" ");
            text += w;
        }
        text +=
            QString::fromUtf8(tails[std::uniform_int_distribution<int>(0, std::size(tails) - 1)(random_)]);
        return text;
    }

    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

private:
    static std::discrete_distribution<int> Weights(qsizetype n) {
        std::vector<double> w;
        for (qsizetype r = 0; r < n; ++r)
            w.push_back(1.0 / std::pow(double(r + 1), 0.9));
        // The words stand in the lists in no order of frequency: shuffle the ranks.
        std::shuffle(w.begin(), w.end(), std::mt19937(11));
        return std::discrete_distribution<int>(w.begin(), w.end());
    }

    std::mt19937 random_;
    QStringList ru_, en_;
    std::discrete_distribution<int> ruRank_, enRank_;
};

// The process's CPU time so far (all threads), in ms: on a shared machine the wall clock also
// counts other programs' turns.
double ProcessCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool WaitFor(const std::function<bool()>& done) {
    while (!done()) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void Settle(TMessageArchive& archive) {
    bool done = false;
    auto c = QObject::connect(&archive, &TMessageArchive::Flushed, &archive, [&](int) { done = true; });
    archive.Flush();
    WaitFor([&] { return done; });
    QObject::disconnect(c);
}

struct TSearchTime {
    double ms = 0;    // Search to the answer on the main thread
    double cpuMs = 0; // the process's CPU meanwhile: the search thread's work (the main thread waits)
    int hits = 0;
};

TSearchTime TimedSearch(TMessageArchive& archive, const QString& query, qint32 contact = -1) {
    std::optional<int> hits;
    int ticket = -1;
    auto c = QObject::connect(&archive, &TMessageArchive::Found, &archive,
                              [&](int t, const QList<TArchiveHit>& h) {
                                  if (t == ticket)
                                      hits = int(h.size());
                              });
    QElapsedTimer timer;
    timer.start();
    const double cpu = ProcessCpuMs();
    ticket = archive.Search(query, contact, 100);
    // Answers arrive as posted events: wait on them without a polling delay.
    while (!hits)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double ms = timer.nsecsElapsed() / 1e6;
    QObject::disconnect(c);
    return {ms, ProcessCpuMs() - cpu, *hits};
}

QString LoadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2)
                                       : QStringLiteral("?");
}

qint64 FileBytes(const QString& path) {
    qint64 total = 0;
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        total += QFileInfo(path + suffix).size();
    return total;
}

struct TCorpus {
    std::vector<TArchivedMessage> messages;
    qint64 textBytes = 0;
};

// n messages in `conversations` conversations of Zipf-like sizes, ids and times growing, each
// conversation's messages alternating in and out; handed over in history-page order (pages of
// 100, newest page of a conversation first) as the program would fetch them.
TCorpus MakeCorpus(int n, int conversations, unsigned seed) {
    TTextMaker maker(seed);
    std::vector<double> w;
    for (int r = 0; r < conversations; ++r)
        w.push_back(1.0 / (r + 1));
    std::discrete_distribution<int> who(w.begin(), w.end());
    std::mt19937 random(seed);
    TCorpus corpus;
    corpus.messages.reserve(n);
    qint32 time = 1420070400; // 2015
    for (int i = 0; i < n; ++i) {
        time += 1 + maker.Below(300);
        TArchivedMessage m;
        m.MessageID = 1000 + i;
        m.ContactID = 10000 + who(random);
        m.Time = time;
        m.Text = maker.Text();
        m.Outbox = maker.Below(2) == 0;
        m.Unread = false;
        corpus.textBytes += m.Text.toUtf8().size();
        corpus.messages.push_back(std::move(m));
    }
    // Pages of 100 consecutive messages, the pages in reverse.
    std::vector<TArchivedMessage> paged;
    paged.reserve(n);
    for (int end = n; end > 0; end -= 100)
        for (int i = std::max(0, end - 100); i < end; ++i)
            paged.push_back(std::move(corpus.messages[i]));
    corpus.messages = std::move(paged);
    return corpus;
}

void Archiving(int n) {
    TCorpus corpus = MakeCorpus(n, 500, 3);
    // Model messages, as the controller holds them: the recorder copies from these.
    std::vector<std::unique_ptr<TMessage>> model;
    model.reserve(n);
    for (const TArchivedMessage& m : corpus.messages) {
        auto message = std::make_unique<TMessage>(m.Time, m.Text, m.ContactID);
        message->SetMessageID(m.MessageID);
        message->SetOutbox(m.Outbox);
        model.push_back(std::move(message));
    }
    QTemporaryDir dir;
    TMessageArchive archive(dir.path(), 1);
    bool ready = false;
    QObject::connect(&archive, &TMessageArchive::Ready, &archive, [&](bool) { ready = true; });
    WaitFor([&] { return ready; });

    QElapsedTimer total;
    total.start();
    const double cpuBefore = ProcessCpuMs();
    QElapsedTimer handOver;
    handOver.start();
    for (const auto& m : model)
        archive.Store(TArchiveRecorder::Copy(*m));
    const double mainMs = handOver.nsecsElapsed() / 1e6;
    Settle(archive);
    const double totalMs = total.nsecsElapsed() / 1e6;
    const double cpuMs = ProcessCpuMs() - cpuBefore;
    std::printf("archiving %d messages (history pages, empty archive):\n", n);
    std::printf("  main thread: %.0f ms, %.2f us per message (copy + queue)\n", mainMs, mainMs * 1000 / n);
    std::printf(
        "  filed in %.0f ms wall, %.0f ms process CPU: %.0f messages per wall second, %.0f per CPU second\n",
        totalMs, cpuMs, n / (totalMs / 1000), n / (cpuMs / 1000));

    // Live traffic: one message at a time, as the long poll brings them; copies of the first
    // messages, as many as there are up to 20,000.
    QElapsedTimer live;
    live.start();
    const int liveCount = std::min(n, 20000);
    for (int i = 0; i < liveCount; ++i) {
        TArchivedMessage m = TArchiveRecorder::Copy(*model[i]);
        m.MessageID += 10'000'000;
        archive.Store(m);
        if (i % 100 == 0)
            QCoreApplication::processEvents();
    }
    Settle(archive);
    std::printf("  %d more, one by one with the event loop running: %.0f messages/s\n", liveCount,
                liveCount / (live.nsecsElapsed() / 1e9));
}

void Search(int n, const QString& keep) {
    QTemporaryDir temp;
    const QString folder = keep.isEmpty() ? temp.path() : keep;
    const QString path = TMessageArchive::FilePath(folder, 1);
    qint64 textBytes = 0;
    if (!QFileInfo::exists(path)) {
        TCorpus corpus = MakeCorpus(n, 5000, 5);
        textBytes = corpus.textBytes;
        QElapsedTimer t;
        t.start();
        TMessageArchive archive(folder, 1);
        const size_t chunk = 100000;
        for (size_t i = 0; i < corpus.messages.size(); i += chunk) {
            for (size_t k = i; k < std::min(corpus.messages.size(), i + chunk); ++k)
                archive.Store(corpus.messages[k]);
            Settle(archive);
        }
        std::printf("built an archive of %d messages in 5,000 conversations in %.1f s\n", n,
                    t.nsecsElapsed() / 1e9);
        QFile sizes(folder + QStringLiteral("/textbytes"));
        if (sizes.open(QIODevice::WriteOnly))
            sizes.write(QByteArray::number(textBytes));
    } else {
        QFile sizes(folder + QStringLiteral("/textbytes"));
        if (sizes.open(QIODevice::ReadOnly))
            textBytes = sizes.readAll().toLongLong();
        std::printf("reusing the archive in the kept folder\n");
    }
    const qint64 fileBytes = FileBytes(path); // closed: the journal is checkpointed into the file
    std::printf("size: text %.1f MB (UTF-8), database %.1f MB (journal %.1f MB): %.2fx\n", textBytes / 1e6,
                fileBytes / 1e6, QFileInfo(path + QStringLiteral("-wal")).size() / 1e6,
                double(fileBytes) / std::max<qint64>(textBytes, 1));

    TMessageArchive archive(folder, 1);
    bool ready = false;
    QElapsedTimer open;
    open.start();
    QObject::connect(&archive, &TMessageArchive::Ready, &archive, [&](bool) { ready = true; });
    WaitFor([&] { return ready; });
    std::printf("open with the integrity check: %.0f ms (on the writer thread)\n", open.nsecsElapsed() / 1e6);

    const std::pair<const char*, qint32> queries[] = {
        {"qqqq", -1},
        {"рыбалка", -1},
        {"привет", -1},
        {"на", -1},
        {"выходн", -1},
        {"да", -1},
        {"п", -1},
        {"дач мор выход", -1},
        {"при как дел", -1},
        {"meet tomorrow lat", -1},
        {"\"как дела\"", -1},
        {"привет", 10000},
        {"рыбалка", 10100},
        {"дач", 14999},
    };
    std::printf(
        "search, first page of 100 hits, newest first (ms from Search to the answer on the main thread,\n"
        "and the process's CPU ms meanwhile; first run, median of 9 more):\n");
    for (const auto& [query, contact] : queries) {
        const QString q = QString::fromUtf8(query);
        const TSearchTime first = TimedSearch(archive, q, contact);
        std::vector<double> runs, cpu;
        for (int i = 0; i < 9; ++i) {
            const TSearchTime t = TimedSearch(archive, q, contact);
            runs.push_back(t.ms);
            cpu.push_back(t.cpuMs);
        }
        const QString where =
            contact == -1 ? QStringLiteral("all") : QStringLiteral("contact %1").arg(contact);
        std::printf("  %s %-14s %3d hits  first %7.2f  median %7.2f  cpu %7.2f\n",
                    qPrintable(q.leftJustified(20)), qPrintable(where), first.hits, first.ms, Median(runs),
                    Median(cpu));
    }
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int n = 1000000;
    QString keep;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--messages") == 0)
            n = QByteArray(argv[i + 1]).toInt();
        if (qstrcmp(argv[i], "--keep") == 0)
            keep = QString::fromLocal8Bit(argv[i + 1]);
    }
    std::printf("load average at start: %s\n", qPrintable(LoadAverage()));
    Archiving(std::min(n, 200000));
    Search(n, keep);
    std::printf("load average at end: %s\n", qPrintable(LoadAverage()));
    return 0;
}
