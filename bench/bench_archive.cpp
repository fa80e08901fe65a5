// Speed, size and robustness of the local message archive:
//  - archiving: messages handed over by the main thread (the recorder's copy and the queue
//    append, per message) and filed by the writer (messages per second, batches of one
//    transaction each), into an empty archive, at 20,000 and 200,000 messages;
//  - floods: 10,000 messages in 8 s through the event loop, and 10,000 of one date at once:
//    how many are archived, and how long the writer takes after the last one;
//  - another program's write lock held for a while (default 10 s): the answer times of searches
//    meanwhile, the messages archived once it lets go, and how long closing takes while it holds;
//  - a full disk (a child process whose files may not grow, RLIMIT_FSIZE) that frees up again:
//    how many of 6,000 messages are archived;
//  - bringing a file of the former keys (schema 1) up to date, at 100,000 and 1,000,000;
//  - search over archives of 10,000, 100,000 and 1,000,000 messages in 5,000 conversations: the
//    time from Search to the answer on the main thread for each kind of query (rare, common,
//    prefixes short and long, three prefixes, 16 common words, a phrase, one conversation);
//    first run and median of the next, and the slowest median;
//  - the database's size against the raw text (UTF-8) it holds, index included.
// Texts are made from a Russian and English vocabulary with a Zipf-like word frequency.
// Prints figures; asserts nothing about time.
//
//   bench_archive [--part NAME]... [--messages N] [--keep DIR] [--lock-seconds S]
//     parts: archiving, flood, lock, disk, migration, search (default: all); --messages: one
//     size for migration and search instead of the three; --keep: build the search archives
//     once in DIR and reuse them in later runs.
#include "archive/uArchiveRecorder.h"
#include "archive/uMessageArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace {
// Several entries are forms of one word (дача, дачу, даче, дачный), so a prefix query such as дач
// in Search meets more than one of them. A word's place here says nothing about its frequency:
// Weights shuffles the ranks. Adding or removing a word changes the weights' places and with them
// the texts a seed gives, so archives kept from earlier runs no longer match newly built ones.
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
// Text draws one of these uniformly, so an ending listed several times comes up that many times as
// often.
const char* const tails[] = {"", "", "", "", "", "!", "?", ")", "))", "...", " :)", " 😀", "!!!"};

// Messages with a Zipf-like word frequency: a few very common words, a long tail of rare ones.
class TTextMaker {
public:
    // The seed fixes the whole series of texts, so two makers with one seed give the same messages
    // as long as the calls on them come in the same order.
    explicit TTextMaker(unsigned seed) : random_(seed) {
        for (const char* w : russian)
            ru_.append(QString::fromUtf8(w));
        for (const char* w : english)
            en_.append(QString::fromUtf8(w));
        // The weights are made after the lists are filled, since a drawn index is used directly as
        // an index into the list. Both calls shuffle with a fixed seed of their own, so the
        // frequencies do not depend on this maker's seed.
        ruRank_ = Weights(ru_.size());
        enRank_ = Weights(en_.size());
    }

    // Each call takes a varying number of draws from random_, so a text depends on the calls of
    // Text and Below before it. The language is chosen once for a message and its words all come
    // from that list.
    QString Text() {
        // Three of the ten values, 0 to 2, choose English: about 30% of the messages.
        const bool inEnglish = std::uniform_int_distribution<int>(0, 9)(random_) < 3;
        const QStringList& words = inEnglish ? en_ : ru_;
        std::discrete_distribution<int>& rank = inEnglish ? enRank_ : ruRank_;
        // Mostly short chat lines, now and then a longer one.
        int count = 2 + std::geometric_distribution<int>(0.14)(random_);
        // The geometric part averages about 6, so a line has about 8 words before the cap. The cap
        // is rarely reached, in roughly one line of 7,000, but it bounds the length of a text.
        count = std::min(count, 60);
        QString text;
        for (int i = 0; i < count; ++i) {
            QString w = words[rank(random_)];
            // w is a copy of the list's string; writing to its first character detaches it, so the
            // shared word in the list stays in lower case. The words must not be empty.
            if (i == 0)
                w[0] = w[0].toUpper();
            // One of eight separators is a comma. The first word gets none, as text is still empty
            // then.
            if (!text.isEmpty())
                text += std::uniform_int_distribution<int>(0, 7)(random_) == 0 ? QStringLiteral(", ")
                                                                               : QStringLiteral(" ");
            text += w;
        }
        text +=
            QString::fromUtf8(tails[std::uniform_int_distribution<int>(0, std::size(tails) - 1)(random_)]);
        return text;
    }

    // A number from 0 to n - 1; n must be at least 1, or the distribution's range is invalid. It
    // draws from the same generator as Text, so one more call here changes the texts that follow.
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    // The n most frequent Russian words (single words only).
    QStringList MostCommonRussian(int n) const {
        // The probabilities stand in the order of ru_, so sorting the indices by them ranks the
        // words without moving the list itself.
        const std::vector<double> p = ruRank_.probabilities();
        std::vector<int> order(p.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return p[a] > p[b]; });
        QStringList out;
        // The entry день рождения holds a space and would count as two words in a query, so it is
        // passed over and the next word takes its place. If the list runs out, fewer than n words
        // come back.
        for (int i : order) {
            if (out.size() < n && !ru_[i].contains(u' '))
                out << ru_[i];
        }
        return out;
    }

private:
    // Rank r weighs 1 / (r + 1)^0.9: the first 1, the second about 0.54, the tenth about 0.13. The
    // generator for the shuffle is made anew on each call, so lists of one length get the same
    // order of weights each time.
    static std::discrete_distribution<int> Weights(qsizetype n) {
        std::vector<double> w;
        for (qsizetype r = 0; r < n; ++r)
            w.push_back(1.0 / std::pow(double(r + 1), 0.9));
        // The words stand in the lists in no order of frequency: shuffle the ranks.
        std::shuffle(w.begin(), w.end(), std::mt19937(11));
        // The distribution scales the weights to a sum of 1 itself, so they need no normalising
        // here.
        return std::discrete_distribution<int>(w.begin(), w.end());
    }

    std::mt19937 random_;
    QStringList ru_, en_;
    // Each distribution goes with the list of the same language, index for index. Drawing from one
    // needs it non-const, which is why Text is not const while MostCommonRussian, which just reads
    // the probabilities, is.
    std::discrete_distribution<int> ruRank_, enRank_;
};

// The process's CPU time so far (all threads), in ms: on a shared machine the wall clock also
// counts other programs' turns.
double ProcessCpuMs() {
    // User and kernel time are added up, so the writer's file work counts as well as its
    // computing. 2 s and 500,000 us give 2,500 ms.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Takes a copy, so the caller's figures keep their order. With an even count it gives the upper of
// the two middle values: 1, 2, 3, 4 gives 3. An empty list gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs the event loop until `done` or `timeoutMs`; whether `done` came true.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 600000) {
    // The condition is asked before the clock, so one that already holds returns true without
    // running any event. The time limit is looked at between rounds only, so a long event handler
    // can overrun it.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // The loop sleeps until an event or the 1 ms timer comes, rather than spinning, which
        // would add to the process CPU time being measured. An answer may be noticed up to about a
        // millisecond late, which is too coarse for TimedSearch.
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Waits until the archive reports Flushed for what was handed over so far, or until the time is
// up; the number the signal carries is ignored. The signal is connected before Flush is called, so
// that the answer cannot come unheard.
bool Settle(TMessageArchive& archive, int timeoutMs = 600000) {
    bool done = false;
    auto c = QObject::connect(&archive, &TMessageArchive::Flushed, &archive, [&](int) { done = true; });
    archive.Flush();
    const bool ok = WaitFor([&] { return done; }, timeoutMs);
    QObject::disconnect(c);
    return ok;
}

// Call it right after constructing the archive: a Ready signal sent before the connection is made
// would be missed. The optional keeps "no answer yet" apart from an answer of false; to the
// caller, a timeout and a failed opening both look like false.
bool WaitReady(TMessageArchive& archive) {
    std::optional<bool> ready;
    auto c = QObject::connect(&archive, &TMessageArchive::Ready, &archive, [&](bool ok) { ready = ok; });
    WaitFor([&] { return ready.has_value(); });
    QObject::disconnect(c);
    return ready.value_or(false);
}

// How many messages the archive holds for one conversation (read back through its reader).
int Archived(TMessageArchive& archive, qint32 contact, int atMost) {
    // Stays empty until the answer with this call's ticket has come, so an empty conversation (0)
    // differs from no answer, which is returned as -1. Callers pass an atMost above the number
    // they expect, so that surplus messages show in the count and are not cut off.
    std::optional<int> count;
    int ticket = -1;
    auto c = QObject::connect(&archive, &TMessageArchive::ConversationLoaded, &archive,
                              [&](int t, const QList<TArchivedMessage>& m) {
                                  if (t == ticket)
                                      count = int(m.size());
                              });
    // The ticket is known only once this returns, and the handler compares with it. The answer
    // therefore has to come through the event loop afterwards; until then ticket is -1.
    ticket = archive.LoadConversation(contact, atMost);
    WaitFor([&] { return count.has_value(); });
    QObject::disconnect(c);
    return count.value_or(-1);
}

// One timed query. The hits are the size of the answered page, not the number of messages that
// match in the whole archive.
struct TSearchTime {
    double ms = 0;    // Search to the answer on the main thread
    double cpuMs = 0; // the process's CPU meanwhile: the search thread's work (the main thread waits)
    int hits = 0;
};

// Times one query from the call to its answer in the main thread's event loop; a contact of -1
// searches all conversations. Answers with another ticket are passed over. The wait has no time
// limit and blocks between events, so waiting itself costs next to no CPU.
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
    // Read before the disconnect, so that the tidying up does not count.
    const double ms = timer.nsecsElapsed() / 1e6;
    QObject::disconnect(c);
    return {ms, ProcessCpuMs() - cpu, *hits};
}

QString LoadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2)
                                       : QStringLiteral("?");
}

// SQLite in WAL mode keeps two more files beside the database. QFileInfo gives size 0 for a file
// that does not exist, so the sum also holds once they have been removed at closing.
qint64 FileBytes(const QString& path) {
    qint64 total = 0;
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        total += QFileInfo(path + suffix).size();
    return total;
}

// Fields not set here, Outbox and Unread among them, keep what TArchivedMessage starts with.
// Callers choose ids that do not overlap within one archive; Lock, for one, uses 1 to 100, 1000 to
// 2999 and 5000 to 5099.
TArchivedMessage Message(qint32 id, qint32 contact, qint32 time, const QString& text) {
    TArchivedMessage m;
    m.MessageID = id;
    m.ContactID = contact;
    m.Time = time;
    m.Text = text;
    return m;
}

// textBytes counts the texts alone, without ids, dates or flags; Search divides the database's
// size by it.
struct TCorpus {
    std::vector<TArchivedMessage> messages;
    qint64 textBytes = 0;
};

// n messages in `conversations` conversations of Zipf-like sizes, ids and times growing, each
// conversation's messages alternating in and out; handed over in history-page order (pages of
// 100, newest page of a conversation first) as the program would fetch them.
TCorpus MakeCorpus(int n, int conversations, unsigned seed) {
    // The texts and the choice of conversation use two generators with the same seed, so the
    // result depends only on the three arguments. Conversation r weighs 1 / (r + 1): of 5,000
    // conversations the first gets about 11% of the messages and the last about 0.002%.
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
        // Each message comes 1 to 300 s after the one before, so no two share a second;
        // WriteSchema1 builds its primary keys on that. At about 150 s a step, a million messages
        // span nearly five years, and a qint32 holds the dates of some 4.8 million.
        time += 1 + maker.Below(300);
        TArchivedMessage m;
        m.MessageID = 1000 + i;
        // Contact 10000 is the largest conversation and the sizes fall, on average, as the number
        // grows. Migration and the queries in Search rely on this numbering.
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
    // The pages are cut from the mixed series of all conversations. With n = 250 the order is 150
    // to 249, 50 to 149, then 0 to 49: the short page holds the oldest messages and comes last.
    // Within a page the messages go from old to new.
    for (int end = n; end > 0; end -= 100)
        for (int i = std::max(0, end - 100); i < end; ++i)
            paged.push_back(std::move(corpus.messages[i]));
    corpus.messages = std::move(paged);
    return corpus;
}

// The corpus and the model messages are made before any clock starts, so making texts is not part
// of the figures.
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
    // Declared before the archive, so the archive is destroyed, and its file closed, before the
    // folder is deleted. The other parts keep the same order.
    QTemporaryDir dir;
    TMessageArchive archive(dir.path(), 1);
    // Waiting here keeps the opening of the file out of the figures for archiving.
    WaitReady(archive);

    QElapsedTimer total;
    total.start();
    const double cpuBefore = ProcessCpuMs();
    QElapsedTimer handOver;
    handOver.start();
    // No events run in this loop, so handOver measures just copying and queuing. The writer may
    // already be filing meanwhile, which is why total started before it and not after.
    for (const auto& m : model)
        archive.Store(TArchiveRecorder::Copy(*m));
    const double mainMs = handOver.nsecsElapsed() / 1e6;
    Settle(archive);
    const double totalMs = total.nsecsElapsed() / 1e6;
    const double cpuMs = ProcessCpuMs() - cpuBefore;
    std::printf("archiving %d messages (history pages, empty archive):\n", n);
    std::printf("  main thread: %.0f ms, %.2f us per message (copy + queue)\n", mainMs, mainMs * 1000 / n);
    // The rate uses wall time from the first Store to the end of the flush: 20,000 messages in 400
    // ms would print 50,000 a second.
    std::printf("  filed in %.0f ms wall, %.0f ms process CPU: %.1f us CPU per message, %.0f messages per "
                "wall second\n",
                totalMs, cpuMs, cpuMs * 1000 / n, n / (totalMs / 1000));

    // Live traffic: one message at a time, as the long poll brings them; copies of the first
    // messages, as many as there are up to 20,000.
    QElapsedTimer live;
    live.start();
    const int liveCount = std::min(n, 20000);
    for (int i = 0; i < liveCount; ++i) {
        TArchivedMessage m = TArchiveRecorder::Copy(*model[i]);
        // Keeps the copies' ids apart from the first batch, whose ids run from 1000 to n + 999;
        // with 200,000 messages that is up to 200,999.
        m.MessageID += 10'000'000;
        archive.Store(m);
        // Lets pending events through once per 100 messages, without waiting for any.
        if (i % 100 == 0)
            QCoreApplication::processEvents();
    }
    // The live clock is read after this, so the rate covers filing the messages and not just
    // handing them over.
    Settle(archive);
    std::printf("  %d more, one by one with the event loop running: %.0f messages/s\n", liveCount,
                liveCount / (live.nsecsElapsed() / 1e9));
}

// 10,000 messages of one conversation: `seconds` > 0 spreads them over that many seconds of
// dates and of wall time (the long poll's pace), 0 hands them over at once with one date.
void Flood(int seconds) {
    // Texts are made inside the loops here, so making them counts towards the total time but not
    // towards the writer's time after the last message.
    const int n = 10000;
    TTextMaker maker(9);
    QTemporaryDir dir;
    TMessageArchive archive(dir.path(), 1);
    WaitReady(archive);
    const qint32 start = 1'700'000'000;
    QElapsedTimer clock;
    clock.start();
    if (seconds == 0) {
        for (int i = 0; i < n; ++i)
            archive.Store(Message(1000 + i, 7, start, maker.Text()));
    } else {
        const int ticks = seconds * 20; // every 50 ms
        int next = 0;
        for (int tick = 0; tick < ticks; ++tick) {
            // The target is worked out from the start each time, so rounding never adds up. Over 8
            // s there are 160 ticks: the first goes up to 10,000 / 160 = 62 messages, the last to
            // exactly 10,000. The dates move on the same way, 1,250 messages to a second.
            const int until = n * (tick + 1) / ticks;
            for (; next < until; ++next)
                archive.Store(Message(1000 + next, 7, start + next * seconds / n, maker.Text()));
            // The deadline counts from the start of the flood, so a tick that runs late does not
            // push back the ones after it.
            WaitFor([&] { return clock.elapsed() >= (tick + 1) * 50; });
        }
    }
    QElapsedTimer after;
    after.start();
    Settle(archive);
    const double afterMs = after.nsecsElapsed() / 1e6;
    // The limit is twice the number sent, so messages filed twice would show. This reading back is
    // part of the "in all" time, not of the writer's.
    const int archived = Archived(archive, 7, 2 * n);
    std::printf(
        "flood of %d messages %s: %d archived; the writer done %.0f ms after the last (%.0f ms in all)\n", n,
        seconds == 0 ? "of one date at once"
                     : qPrintable(QStringLiteral("in %1 s through the event loop").arg(seconds)),
        archived, afterMs, clock.nsecsElapsed() / 1e6);
}

// A connection of another program, holding the write lock while it lives.
class TLockHolder {
public:
    // The connection has a random name, so it can exist beside other connections in this process.
    // BEGIN IMMEDIATE takes SQLite's write lock at once, where a plain BEGIN would wait for the
    // first write.
    explicit TLockHolder(const QString& path) : name_(QUuid::createUuid().toString()) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        holding_ = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~TLockHolder() {
        {
            // The handle lives in an inner block because removeDatabase must be called when no
            // QSqlDatabase object or query uses the connection any more; Qt warns otherwise. The
            // rollback gives up the lock, and nothing was written under it.
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    // False when the file did not open or the lock could not be had. Lock prints it beside the
    // times, as they mean nothing without the lock.
    bool Holding() const { return holding_; }

private:
    QString name_;
    bool holding_ = false;
};

void Lock(int seconds) {
    QTemporaryDir dir;
    const QString path = TMessageArchive::FilePath(dir.path(), 1);
    TTextMaker maker(4);
    // Held by pointer so that the end of the function can destroy it at a chosen moment and time
    // that.
    auto archive = std::make_unique<TMessageArchive>(dir.path(), 1);
    for (int i = 0; i < 100; ++i)
        archive->Store(Message(1 + i, 7, 1'600'000'000 + i, maker.Text()));
    // The file and its first 100 messages are in place before the lock is taken; these 100 are
    // subtracted from the count later.
    Settle(*archive);
    const int n = 2000;
    std::vector<double> searches;
    {
        auto lock = std::make_unique<TLockHolder>(path);
        QElapsedTimer clock;
        clock.start();
        int next = 0;
        while (clock.elapsed() < seconds * 1000) {
            // The messages due follow the time gone by: with 10 s, 2.5 s in means 500 of the
            // 2,000. The searches in between take time of their own, and the next round catches
            // up.
            const int until = int(qint64(n) * clock.elapsed() / (seconds * 1000));
            for (; next < until; ++next)
                archive->Store(Message(1000 + next, 7, 1'700'000'000 + next, maker.Text()));
            searches.push_back(TimedSearch(*archive, QStringLiteral("привет")).ms);
            // One search per half second, counted from the start: after the third the loop waits
            // until 1,500 ms. Over 10 s that makes about 20 searches.
            WaitFor([&] { return clock.elapsed() >= qint64(searches.size()) * 500; });
        }
        // Whatever the loop left over is handed over while the lock is still held, so the count
        // afterwards is against the full n.
        for (; next < n; ++next)
            archive->Store(Message(1000 + next, 7, 1'700'000'000 + next, maker.Text()));
        std::printf(
            "write lock of another program for %d s (%s): %d messages handed over meanwhile; %zu searches "
            "answered in %.0f ms at most, %.0f ms median\n",
            seconds, lock->Holding() ? "held" : "NOT HELD", n, searches.size(),
            *std::max_element(searches.begin(), searches.end()), Median(searches));
    }
    QElapsedTimer after;
    after.start();
    Settle(*archive);
    std::printf("  after it let go: %d of %d archived, %.0f ms later (the retry's pause included)\n",
                Archived(*archive, 7, 3 * n) - 100, n, after.nsecsElapsed() / 1e6);
    {
        // Declared in this block, so it outlives the archive's destruction below: the lock is
        // still held while the archive closes.
        TLockHolder lock(path);
        for (int i = 0; i < 100; ++i)
            archive->Store(Message(5000 + i, 7, 1'800'000'000 + i, maker.Text()));
        QElapsedTimer closing;
        closing.start();
        // Runs the archive's destructor, the wait a user would have on leaving the program.
        archive.reset();
        std::printf("  closing with 100 messages queued while the lock is held (%s): %.0f ms\n",
                    lock.Holding() ? "held" : "NOT HELD", closing.nsecsElapsed() / 1e6);
    }
}

// The first argument with which Disk starts this same program again; main looks for it before it
// reads any option.
const char* const diskChild = "--disk-child";

// The child: 500 messages filed, then the disk full (its files may not grow past 64 KB) while
// `n` more come; the disk frees up once the archive has said a write failed. Prints what came of it.
int DiskChild(const QString& folder, int n) {
    std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of ending the process
    TTextMaker maker(6);
    TMessageArchive archive(folder, 1);
    for (int i = 0; i < 500; ++i)
        archive.Store(Message(1 + i, 7, 1'600'000'000 + i, maker.Text()));
    Settle(archive);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
    // again below without special rights.
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = 64 * 1024;
    // The limit holds for the whole process and each file it writes, which is why this part runs
    // in a child: the other parts' archives must not feel it.
    setrlimit(RLIMIT_FSIZE, &limit);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < n; ++i) {
        archive.Store(Message(1000 + i, 7, 1'700'000'000 + i, maker.Text()));
        if (i % 100 == 0)
            WaitFor([&] { return clock.elapsed() >= i / 2; }); // 2,000 a second
    }
    // Full for at least 3 s, with at least one failed attempt.
    WaitFor([&] { return clock.elapsed() >= 3000; });
    // The result is not looked at: with the disk still full the flush may well not end within this
    // second.
    Settle(archive, 1000); // one more attempt comes meanwhile
    limit.rlim_cur = before;
    setrlimit(RLIMIT_FSIZE, &limit);
    QElapsedTimer after;
    after.start();
    Settle(archive);
    std::printf("full disk while %d messages came, for %.1f s, then free: %d of %d archived, %.0f ms after "
                "it freed up\n",
                n, clock.elapsed() / 1000.0, Archived(archive, 7, 3 * n) - 500, n,
                after.nsecsElapsed() / 1e6);
    return 0;
}

// The child's output goes straight to this program's, so its figures appear with the others. The
// wait has no time limit, and returning earlier would delete the folder under the child.
void Disk() {
    QTemporaryDir dir;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(diskChild), dir.path()});
    child.waitForFinished(-1);
}

// A file as the former keys wrote it: time times 16 (every message its own second here), one
// index for the texts and one for the conversations.
bool WriteSchema1(const QString& path, const TCorpus& corpus) {
    // Writes the file with plain SQL rather than through TMessageArchive, so that Migration finds
    // an old file to convert. Returns false, after printing the error, when any statement fails.
    const QString name = QUuid::createUuid().toString();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        // The order matters: SQLite does not change the journal mode to WAL inside a transaction,
        // so that comes first, and BEGIN comes last so that the rows go in as one transaction and
        // not with a commit each.
        const QStringList schema = {
            QStringLiteral("PRAGMA journal_mode=WAL"),
            QStringLiteral(
                "CREATE TABLE messages(id INTEGER PRIMARY KEY, mid INTEGER, contact INTEGER NOT NULL, "
                "time INTEGER NOT NULL, flags INTEGER NOT NULL, text TEXT NOT NULL)"),
            QStringLiteral("CREATE UNIQUE INDEX messages_mid ON messages(mid) WHERE mid IS NOT NULL"),
            QStringLiteral("CREATE VIRTUAL TABLE messages_fts USING fts5(text, content='', "
                           "tokenize='unicode61 remove_diacritics 0', columnsize=0, detail=none)"),
            QStringLiteral(
                "CREATE VIRTUAL TABLE messages_who USING fts5(who, content='', columnsize=0, detail=none)"),
            QStringLiteral("PRAGMA user_version=1"),
            QStringLiteral("BEGIN"),
        };
        // After the first failure the short circuit runs nothing more, so q still holds that
        // statement's error for the message below.
        for (const QString& sql : schema)
            ok = ok && q.exec(sql);
        ok = ok && q.prepare(QStringLiteral("INSERT INTO messages VALUES (?, ?, ?, ?, ?, ?)"));
        for (const TArchivedMessage& m : corpus.messages) {
            if (!ok)
                break;
            // Widened before the multiplication: 1,420,070,400 * 16 = 22,721,126,400 does not fit
            // in 32 bits. The product is the primary key, so two messages of one second would
            // clash.
            q.bindValue(0, qint64(m.Time) * 16);
            q.bindValue(1, m.MessageID);
            q.bindValue(2, m.ContactID);
            q.bindValue(3, m.Time);
            q.bindValue(4, m.Outbox ? 2 : 0);
            q.bindValue(5, m.Text);
            ok = q.exec();
        }
        // The indexes are filled in one go from the finished rows, by id, as the rows came in page
        // order. Only the index turns ё into е; the stored text keeps it. Contact 10000 becomes
        // c10000 and -5 becomes n5, since the tokenizer would drop a minus sign. After a failure
        // COMMIT is not reached, so the rows are not kept.
        const QStringList index = {
            QStringLiteral(
                "INSERT INTO messages_fts(rowid, text) SELECT id, replace(replace(text, 'ё', 'е'), 'Ё', "
                "'Е') FROM messages ORDER BY id"),
            QStringLiteral(
                "INSERT INTO messages_who(rowid, who) SELECT id, CASE WHEN contact < 0 THEN 'n' || "
                "-contact ELSE 'c' || contact END FROM messages ORDER BY id"),
            QStringLiteral("COMMIT"),
        };
        for (const QString& sql : index)
            ok = ok && q.exec(sql);
        if (!ok)
            std::printf("  schema 1 file not written: %s\n", qPrintable(q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

void Migration(int n) {
    TCorpus corpus = MakeCorpus(n, 5000, 5);
    QTemporaryDir dir;
    // The path the archive itself would use for this folder, so the constructor below opens the
    // file written here.
    const QString path = TMessageArchive::FilePath(dir.path(), 1);
    if (!WriteSchema1(path, corpus))
        return;
    // Started before the constructor, so the figure covers the whole opening until Ready.
    QElapsedTimer clock;
    clock.start();
    TMessageArchive archive(dir.path(), 1);
    const bool ok = WaitReady(archive);
    const double ms = clock.nsecsElapsed() / 1e6;
    std::printf("a file of the former keys with %d messages: open %s in %.1f s (%.1f us per message); ", n,
                ok ? "and brought up to date" : "FAILED", ms / 1000, ms * 1000 / n);
    // Contact 10000 has the greatest weight in MakeCorpus, so it is expected to hold about 11% of
    // n.
    std::printf("the largest conversation holds %d\n", Archived(archive, 10000, n));
}

void Search(int n, const QString& keep) {
    QTemporaryDir temp;
    // Each size has its own subfolder under the kept one, so archives of 10,000 and 100,000
    // messages do not mix.
    const QString folder = keep.isEmpty() ? temp.path() : QDir(keep).filePath(QString::number(n));
    QDir().mkpath(folder);
    const QString path = TMessageArchive::FilePath(folder, 1);
    qint64 textBytes = 0;
    // Only the file's existence is checked. After a change to the word lists or to MakeCorpus,
    // delete the kept folder, or the old texts are searched.
    if (!QFileInfo::exists(path)) {
        TCorpus corpus = MakeCorpus(n, 5000, 5);
        textBytes = corpus.textBytes;
        QElapsedTimer t;
        t.start();
        TMessageArchive archive(folder, 1);
        // Flushing after each 100,000 messages bounds how many can wait in the queue at once.
        const size_t chunk = 100000;
        for (size_t i = 0; i < corpus.messages.size(); i += chunk) {
            for (size_t k = i; k < std::min(corpus.messages.size(), i + chunk); ++k)
                archive.Store(corpus.messages[k]);
            Settle(archive);
        }
        std::printf(
            "built an archive of %d messages in 5,000 conversations in %.1f s (%.1f us per message)\n", n,
            t.nsecsElapsed() / 1e9, t.nsecsElapsed() / 1e3 / n);
        // The text's size is written beside the database, because a later run that reuses the
        // archive does not make the corpus again and could not count it.
        QFile sizes(folder + QStringLiteral("/textbytes"));
        if (sizes.open(QIODevice::WriteOnly))
            sizes.write(QByteArray::number(textBytes));
    } else {
        QFile sizes(folder + QStringLiteral("/textbytes"));
        if (sizes.open(QIODevice::ReadOnly))
            textBytes = sizes.readAll().toLongLong();
        std::printf("reusing the archive of %d messages in the kept folder\n", n);
    }
    const qint64 fileBytes = FileBytes(path); // closed: the journal is checkpointed into the file
    // 100 MB of text in a database of 250 MB prints 2.50x, a MB being a million bytes. When the
    // text size is unknown (0), dividing by at least 1 avoids a division by zero.
    std::printf(
        "size: text %.1f MB (UTF-8), database %.1f MB (journal %.1f MB): %.2fx, %.0f bytes per message\n",
        textBytes / 1e6, fileBytes / 1e6, QFileInfo(path + QStringLiteral("-wal")).size() / 1e6,
        double(fileBytes) / std::max<qint64>(textBytes, 1), double(fileBytes) / n);

    TMessageArchive archive(folder, 1);
    QElapsedTimer open;
    open.start();
    WaitReady(archive);
    std::printf("open with the integrity checks: %.0f ms (on the writer thread)\n",
                open.nsecsElapsed() / 1e6);

    // The seed has no influence on this: the frequencies are the same for any maker, so these are
    // the likeliest Russian words of the corpus too.
    const QString common16 = TTextMaker(5).MostCommonRussian(16).join(u' ');
    // The second value is the contact, -1 for all. qqqq begins no word of either list. The single
    // conversations go from large to small: of a million messages 10000 gets about 110,000, 10100
    // about 1,100 and 14999 about 22.
    const std::pair<QString, qint32> queries[] = {
        {QStringLiteral("qqqq"), -1},
        {QStringLiteral("рыбалка"), -1},
        {QStringLiteral("привет"), -1},
        {QStringLiteral("на"), -1},
        {QStringLiteral("выходн"), -1},
        {QStringLiteral("да"), -1},
        {QStringLiteral("п"), -1},
        {QStringLiteral("дач мор выход"), -1},
        {QStringLiteral("при как дел"), -1},
        {QStringLiteral("meet tomorrow lat"), -1},
        {QStringLiteral("рыбалка п"), -1},
        {QStringLiteral("в п н с д"), -1},
        {common16, -1},
        {QStringLiteral("\"как дела\""), -1},
        {QStringLiteral("привет"), 10000},
        {QStringLiteral("на"), 10000},
        {QStringLiteral("рыбалка"), 10100},
        {QStringLiteral("дач"), 14999},
    };
    std::printf(
        "search, first page of 100 hits, newest first (ms from Search to the answer on the main thread,\n"
        "and the process's CPU ms meanwhile; first run, median of 9 more):\n");
    double slowest = 0;
    QString slowestQuery;
    for (const auto& [q, contact] : queries) {
        // The first run is kept out of the median, since it may have to read pages that the later
        // ones find in memory.
        const TSearchTime first = TimedSearch(archive, q, contact);
        std::vector<double> runs, cpu;
        for (int i = 0; i < 9; ++i) {
            const TSearchTime t = TimedSearch(archive, q, contact);
            runs.push_back(t.ms);
            cpu.push_back(t.cpuMs);
        }
        const QString where =
            contact == -1 ? QStringLiteral("all") : QStringLiteral("contact %1").arg(contact);
        // Keeps the column at 24 characters: 21 and three dots. The 16 common words are cut off
        // here, so they are printed in full after the table.
        const QString shown = q.size() > 24 ? q.left(21) + QStringLiteral("...") : q;
        std::printf("  %s %-14s %3d hits  first %7.2f  median %7.2f  cpu %7.2f\n",
                    qPrintable(shown.leftJustified(24)), qPrintable(where), first.hits, first.ms,
                    Median(runs), Median(cpu));
        // Compares medians, so one slow first run does not decide which query counts as the
        // slowest.
        if (Median(runs) > slowest) {
            slowest = Median(runs);
            slowestQuery = shown;
        }
    }
    std::printf("  16 common words: %s\n", qPrintable(common16));
    std::printf("  slowest median at %d messages: %.2f ms (%s)\n", n, slowest, qPrintable(slowestQuery));
}
} // namespace

int main(int argc, char** argv) {
    // Checked first, so the child runs only its own part and then ends. Either way a single
    // QCoreApplication is made, the one object of its kind a process may have.
    if (argc > 2 && std::strcmp(argv[1], diskChild) == 0) {
        QCoreApplication app(argc, argv);
        return DiskChild(QString::fromLocal8Bit(argv[2]), 6000);
    }
    QCoreApplication app(argc, argv);
    std::optional<int> messages;
    QString keep;
    int lockSeconds = 10;
    QStringList parts;
    // An option needs a value after it, so the last argument is never read as an option name.
    // Repeating --part adds parts; for the other options the last one given counts. Unknown names
    // are passed over silently.
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--messages") == 0)
            messages = QByteArray(argv[i + 1]).toInt();
        if (qstrcmp(argv[i], "--keep") == 0)
            keep = QString::fromLocal8Bit(argv[i + 1]);
        if (qstrcmp(argv[i], "--lock-seconds") == 0)
            lockSeconds = QByteArray(argv[i + 1]).toInt();
        if (qstrcmp(argv[i], "--part") == 0)
            parts << QString::fromLocal8Bit(argv[i + 1]);
    }
    const auto wanted = [&](const char* part) {
        return parts.isEmpty() || parts.contains(QLatin1String(part));
    };
    const std::vector<int> sizes =
        messages ? std::vector<int>{*messages} : std::vector<int>{10000, 100000, 1000000};
    // Printed at both ends to show how busy the machine was, as the wall times depend on it.
    std::printf("load average at start: %s\n", qPrintable(LoadAverage()));
    // These sizes are fixed; --messages changes only migration and search.
    if (wanted("archiving")) {
        Archiving(20000);
        Archiving(200000);
    }
    if (wanted("flood")) {
        Flood(8);
        Flood(0);
    }
    if (wanted("lock"))
        Lock(lockSeconds);
    if (wanted("disk"))
        Disk();
    // Without --messages this part takes two sizes of its own, not the three that search uses.
    if (wanted("migration")) {
        for (int n : messages ? std::vector<int>{*messages} : std::vector<int>{100000, 1000000})
            Migration(n);
    }
    if (wanted("search")) {
        for (int n : sizes)
            Search(n, keep);
    }
    std::printf("load average at end: %s\n", qPrintable(LoadAverage()));
    return 0;
}
