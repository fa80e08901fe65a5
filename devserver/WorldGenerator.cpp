/*
 * Builds a whole world as one JSON object: people, two accounts, friend lists, communities, media,
 * one written dialog and the ranges for generated ones. GenerateWorld seeds a Sequence from the
 * friend count and hands it to MakePerson for each generated friend; the rest comes from index
 * arithmetic and constants. The friends share that one Sequence, so the order of draws is part of
 * the result: an extra draw in MakePerson changes the rest of that person and the people after.
 * Numeric ids join the parts, and a uid named in an account, list or dialog must also have its
 * entry in people.
 */
#include "WorldGenerator.h"

#include <QJsonArray>
#include <QStringList>

namespace {
// An entry is chosen by a drawn number modulo the table size. Adding a name can therefore rename
// people in existing worlds, but it takes no extra draw, so their other fields stay the same.
const QStringList kMaleNames = {
    QStringLiteral("Алексей"), QStringLiteral("Дмитрий"), QStringLiteral("Сергей"),
    QStringLiteral("Андрей"),  QStringLiteral("Михаил"),  QStringLiteral("Иван"),
    QStringLiteral("Николай"), QStringLiteral("Павел"),   QStringLiteral("Артём"),
    QStringLiteral("Максим"),  QStringLiteral("Егор"),    QStringLiteral("Владимир"),
    QStringLiteral("Кирилл"),  QStringLiteral("Роман"),   QStringLiteral("Григорий"),
    QStringLiteral("Олег")};
const QStringList kFemaleNames = {
    QStringLiteral("Анна"),  QStringLiteral("Мария"),    QStringLiteral("Елена"),
    QStringLiteral("Ольга"), QStringLiteral("Наталья"),  QStringLiteral("Татьяна"),
    QStringLiteral("Ирина"), QStringLiteral("Светлана"), QStringLiteral("Екатерина"),
    QStringLiteral("Юлия"),  QStringLiteral("Дарья"),    QStringLiteral("Ксения"),
    QStringLiteral("Алина"), QStringLiteral("Виктория"), QStringLiteral("Полина"),
    QStringLiteral("Вера")};
// Male forms; the female form adds "а".
const QStringList kLastNames = {
    QStringLiteral("Иванов"),   QStringLiteral("Смирнов"),  QStringLiteral("Кузнецов"),
    QStringLiteral("Попов"),    QStringLiteral("Васильев"), QStringLiteral("Петров"),
    QStringLiteral("Соколов"),  QStringLiteral("Михайлов"), QStringLiteral("Новиков"),
    QStringLiteral("Фёдоров"),  QStringLiteral("Морозов"),  QStringLiteral("Волков"),
    QStringLiteral("Алексеев"), QStringLiteral("Лебедев"),  QStringLiteral("Семёнов"),
    QStringLiteral("Егоров"),   QStringLiteral("Павлов"),   QStringLiteral("Козлов"),
    QStringLiteral("Степанов"), QStringLiteral("Николаев"), QStringLiteral("Орлов"),
    QStringLiteral("Андреев"),  QStringLiteral("Макаров"),  QStringLiteral("Никитин")};
// Some entries hold &, <3 or a link, so a world contains text that breaks if it is put into markup
// without escaping.
const QStringList kStatuses = {QStringLiteral("На даче, связь плохая"),
                               QStringLiteral("Готовлюсь к экзаменам"),
                               QStringLiteral("Кто на концерт в субботу?"),
                               QStringLiteral("Ура, отпуск!"),
                               QStringLiteral("Читаю «Мастера и Маргариту» в третий раз"),
                               QStringLiteral("Ищу попутчиков в Питер"),
                               QStringLiteral("Работа, работа & ещё раз работа"),
                               QStringLiteral("Сегодня лучший день <3"),
                               QStringLiteral("Смотрю футбол"),
                               QStringLiteral("Переезжаю, всем спасибо за помощь"),
                               QStringLiteral("Учу испанский"),
                               QStringLiteral("Кофе и код"),
                               QStringLiteral("Снова дождь..."),
                               QStringLiteral("С днём рождения меня!"),
                               QStringLiteral("Занят, пишите вечером"),
                               QStringLiteral("Новые фото с моря http://example.org/photos")};
// Copied whole into the world under "phrases" and not drawn from here, so editing the table leaves
// the generated people unchanged. One entry has a line break inside it and another a bare <, which
// readers of the world must cope with.
const QStringList kPhrases = {QStringLiteral("Привет!"),
                              QStringLiteral("Привет, как дела?"),
                              QStringLiteral("Нормально, а у тебя?"),
                              QStringLiteral("Всё хорошо, спасибо :)"),
                              QStringLiteral("Ты завтра будешь на паре?"),
                              QStringLiteral("Да, приду к десяти"),
                              QStringLiteral("Скинь, пожалуйста, конспект"),
                              QStringLiteral("Держи: http://example.org/notes"),
                              QStringLiteral("Спасибо огромное!"),
                              QStringLiteral("Пойдём в кино в выходные?"),
                              QStringLiteral("Давай, а на что?"),
                              QStringLiteral("Не знаю, посмотрим афишу"),
                              QStringLiteral("Во сколько встречаемся?"),
                              QStringLiteral("В семь у метро"),
                              QStringLiteral("Опаздываю минут на десять, извини"),
                              QStringLiteral("Ничего страшного, жду"),
                              QStringLiteral("С днём рождения! Счастья, здоровья и удачи!"),
                              QStringLiteral("Спасибо! :)"),
                              QStringLiteral("Как прошёл отпуск?"),
                              QStringLiteral("Отлично, загорели и отдохнули.\nФото скоро выложу"),
                              QStringLiteral("Ты видел новости?"),
                              QStringLiteral("Нет ещё, что случилось?"),
                              QStringLiteral("Позвони, когда будет минутка"),
                              QStringLiteral("Хорошо, вечером наберу"),
                              QStringLiteral("Купи хлеба по дороге, пожалуйста"),
                              QStringLiteral("Уже купил"),
                              QStringLiteral("Ха-ха, отлично :D"),
                              QStringLiteral("Ок"),
                              QStringLiteral("Договорились"),
                              QStringLiteral("А кто ещё придёт?"),
                              QStringLiteral("Маша, Дима и, может быть, Серёжа"),
                              QStringLiteral("Напомни мне в пятницу про встречу"),
                              QStringLiteral("Цены выросли в 2 раза < 3 раз, но всё равно дорого"),
                              QStringLiteral("Посмотри это видео, очень смешно"),
                              QStringLiteral("Спокойной ночи!"),
                              QStringLiteral("Доброе утро :)")};
const QStringList kReplies = {QStringLiteral("Привет! Сейчас не могу говорить, напишу позже"),
                              QStringLiteral("Ага, понял"),
                              QStringLiteral("Хорошо :)"),
                              QStringLiteral("Интересно, расскажи подробнее"),
                              QStringLiteral("Да, конечно"),
                              QStringLiteral("Не уверен, надо подумать"),
                              QStringLiteral("Ха-ха, точно!"),
                              QStringLiteral("Спасибо!"),
                              QStringLiteral("Давай завтра обсудим"),
                              QStringLiteral("Согласна")};
// The position plus one becomes the lid. The table size also enters the membership rule in
// GenerateWorld, so adding a list moves friends between the existing ones.
const QStringList kLists = {QStringLiteral("Семья"), QStringLiteral("Коллеги"),
                            QStringLiteral("Однокурсники"), QStringLiteral("Друзья детства")};
const QStringList kCommunities = {
    QStringLiteral("Любители джаза"),      QStringLiteral("Клуб путешественников"),
    QStringLiteral("Программисты Москвы"), QStringLiteral("Кино & сериалы"),
    QStringLiteral("Выпускники 2009"),     QStringLiteral("Настольные игры"),
    QStringLiteral("Фотография")};
// The position plus one is stored as the university id, so new entries belong at the end; an
// insertion in the middle renumbers those after it. The faculties follow the same rule.
const QStringList kUniversities = {QStringLiteral("МГУ"), QStringLiteral("СПбГУ"),
                                   QStringLiteral("МГТУ им. Баумана"), QStringLiteral("НГУ")};
const QStringList kFaculties = {QStringLiteral("Механико-математический"), QStringLiteral("Филологический"),
                                QStringLiteral("Экономический"), QStringLiteral("Физический")};
// Five artists against seven songs: the sizes share no factor, so stepping through both tables by
// index gives 35 different pairs before one repeats, more than the 24 tracks made below.
const QStringList kArtists = {QStringLiteral("Кино"), QStringLiteral("Сплин"), QStringLiteral("Мумий Тролль"),
                              QStringLiteral("ДДТ"), QStringLiteral("Земфира")};
const QStringList kSongs = {QStringLiteral("Звезда по имени Солнце"),
                            QStringLiteral("Выхода нет"),
                            QStringLiteral("Владивосток 2000"),
                            QStringLiteral("Осень"),
                            QStringLiteral("Искала"),
                            QStringLiteral("Пачка сигарет"),
                            QStringLiteral("Романс")};
const QStringList kVideos = {QStringLiteral("Отпуск на море"),  QStringLiteral("День рождения Димы"),
                             QStringLiteral("Концерт в парке"), QStringLiteral("Как мы переезжали"),
                             QStringLiteral("Смешной кот"),     QStringLiteral("Выпускной")};

// Deterministic pseudo-random numbers, the same on every machine.
class Sequence {
public:
    // Any seed will do, zero included, because the added constant in next() moves a zero state on.
    explicit Sequence(quint64 seed) : state(seed) {}
    // A linear congruential step: the multiplication and addition wrap modulo 2^64, which is well
    // defined for unsigned numbers and gives the same result on each platform.
    quint32 next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of such a generator repeat with short periods, so the upper 31 bits are
        // returned; the result is below 2^31.
        return quint32(state >> 33);
    }
    // Gives 0 to n - 1. For n of zero or less it returns 0 without a draw, so the state does not
    // move.
    int below(int n) { return n <= 0 ? 0 : int(next() % quint32(n)); }
    // The list must not be empty: below(0) gives 0, which would index past the end. The reference
    // points into the list and lives as long as it does.
    const QString& pick(const QStringList& list) { return list[below(int(list.size()))]; }

private:
    // The whole memory of the generator; a copy would replay the same numbers, which is why
    // MakePerson takes the Sequence by reference.
    quint64 state;
};

// Fills one entry of "people". Optional fields are left out rather than written empty. Each
// optional branch draws further numbers only when taken, so people use up different amounts of the
// sequence.
QJsonObject MakePerson(int uid, Sequence& rnd, bool profile) {
    // Drawn first because the name table, the surname ending and the sex code all have to agree
    // with it.
    const bool female = rnd.below(2) == 0;
    QJsonObject p;
    p["uid"] = uid;
    p["first_name"] = rnd.pick(female ? kFemaleNames : kMaleNames);
    // Appending one letter is enough because the surnames in the table end in -ов, -ев or -ин:
    // Орлов becomes Орлова. A surname in -ский would need another rule.
    p["last_name"] = rnd.pick(kLastNames) + (female ? QStringLiteral("а") : QString());
    p["sex"] = female ? 1 : 2;
    p["online"] = rnd.below(3) == 0;
    if (profile) {
        // Days stop at 28, so the date exists in each month, February included. Years run from
        // 1975 to 1994, and numbers are not padded: 5.3.1980.
        p["bdate"] = QStringLiteral("%1.%2.%3")
                         .arg(1 + rnd.below(28))
                         .arg(1 + rnd.below(12))
                         .arg(1975 + rnd.below(20));
        p["city"] = 1 + rnd.below(3);
        p["country"] = 1;
        // Half of the people get a mobile number on average. 10 + below(89) gives 10 to 98 and 100
        // + below(899) gives 100 to 998, so the groups keep their two or three digits without
        // padding.
        if (rnd.below(2) == 0)
            p["mobile_phone"] = QStringLiteral("+7 9%1 %2-%3-%4")
                                    .arg(10 + rnd.below(89))
                                    .arg(100 + rnd.below(899))
                                    .arg(10 + rnd.below(89))
                                    .arg(10 + rnd.below(89));
        if (rnd.below(4) == 0)
            p["home_phone"] = QStringLiteral("(495) %1-%2-%3")
                                  .arg(100 + rnd.below(899))
                                  .arg(10 + rnd.below(89))
                                  .arg(10 + rnd.below(89));
        // About two people in three have a university. The index is kept in a variable so that the
        // id and the name come from the same entry: u = 1 gives id 2 and kUniversities[1].
        if (rnd.below(3) != 0) {
            const int u = rnd.below(int(kUniversities.size()));
            p["university"] = u + 1;
            p["university_name"] = kUniversities[u];
            const int f = rnd.below(int(kFaculties.size()));
            p["faculty"] = f + 1;
            p["faculty_name"] = kFaculties[f];
            // The year is drawn only inside the university branch, so about 2/3 * 2/3 = 4/9 of the
            // people have one, from 1998 to 2011.
            if (rnd.below(3) != 0)
                p["graduation"] = 1998 + rnd.below(14);
        }
        if (rnd.below(12) == 0)
            p["no_photo"] = true;
    }
    QJsonArray statuses;
    const int count = rnd.below(4);
    // The newest status is 600 to 4199 seconds old. This number is drawn even when count is 0, so
    // skipping it then would shift the later draws.
    int ago = 600 + rnd.below(3600);
    for (int i = 0; i < count; ++i) {
        // The loop goes back in time while prepend puts each older status in front, so the array
        // ends up oldest first. With ages 1000 and then 9600 it reads 9600, 1000.
        statuses.prepend(QJsonObject{{"text", rnd.pick(kStatuses)}, {"ago", ago}});
        // The step is at least an hour, so no two statuses of a person share a time, and at most
        // just over three days.
        ago += 3600 + rnd.below(86400 * 3);
    }
    if (!statuses.isEmpty())
        p["statuses"] = statuses;
    return p;
}

QJsonArray ToArray(const QStringList& list) {
    QJsonArray a;
    for (const QString& s : list)
        a.append(s);
    return a;
}
} // namespace

// With no friends the result is still complete: both accounts exist, the lists are there with no
// members, and the demo account has no written dialog. longHistories changes only the range in
// generate_dialogs, so the people are the same with and without it.
QJsonObject GenerateWorld(int friends, bool longHistories) {
    // The friend count is part of the seed, so a larger world is not a smaller one with people
    // added: uid 100 can be somebody else in it.
    Sequence rnd(20240601u + quint64(friends));
    const int demoUid = 1;
    const int testUid = 2;
    // Generated uids count up from 100, clear of the two account uids.
    const int firstFriend = 100;

    QJsonArray people;
    QJsonObject me{
        {"uid", demoUid},
        {"first_name", QStringLiteral("Демо")},
        {"last_name", QStringLiteral("Пользователь")},
        {"sex", 2},
        {"online", true},
        {"statuses", QJsonArray{QJsonObject{{"text", QStringLiteral("Пробую Taq")}, {"ago", 7200}}}}};
    people.append(me);
    people.append(QJsonObject{{"uid", testUid},
                              {"first_name", QStringLiteral("Тест")},
                              {"last_name", QStringLiteral("Тестов")},
                              {"sex", 2},
                              {"online", false}});
    QJsonArray friendIds;
    // The test account comes on top of the requested number, so demo has friends + 1 entries here.
    // It is put in none of the lists below.
    friendIds.append(testUid);
    for (int i = 0; i < friends; ++i) {
        people.append(MakePerson(firstFriend + i, rnd, true));
        friendIds.append(firstFriend + i);
    }

    // Most friends sit in one list, some in two, some in none (they land in the general group).
    QJsonArray lists;
    for (int l = 0; l < int(kLists.size()); ++l) {
        QJsonArray members;
        for (int i = 0; i < friends; ++i) {
            // Spreads the friends over eleven slots without random draws. Slots 0 to 8 give a list
            // by slot % 4, so list index 0 takes three slots (0, 4, 8) and the others two each;
            // slots 9 and 10 give none.
            const int slot = (i * 7 + 3) % 11;
            // The second rule adds friends with i % 13 from 1 to 4 to list i % 13 - 1. For i = 2
            // the slot is 6, which gives index 2, and the second rule gives index 1: two lists.
            // For i = 3 both rules name index 2, and the else keeps the friend from being entered
            // twice. For i = 12 the slot is 10 and neither rule applies.
            if (slot % int(kLists.size()) == l && slot < 9)
                members.append(firstFriend + i);
            else if (i % 13 == l + 1)
                members.append(firstFriend + i);
        }
        lists.append(QJsonObject{{"lid", l + 1}, {"name", kLists[l]}, {"members", members}});
    }
    QJsonArray communities;
    for (int c = 0; c < int(kCommunities.size()); ++c)
        communities.append(QJsonObject{{"gid", 1000 + c}, {"name", kCommunities[c]}});
    QJsonArray audio;
    // Durations vary between 150 and 349 seconds: for i = 6, 222 % 200 = 22 gives 172.
    for (int i = 0; i < 24; ++i)
        audio.append(QJsonObject{{"aid", 500 + i},
                                 {"artist", kArtists[i % kArtists.size()]},
                                 {"title", kSongs[(i * 3) % kSongs.size()]},
                                 {"duration", 150 + (i * 37) % 200}});
    QJsonArray video;
    // Twelve videos from six titles; the suffix on the second round keeps the titles distinct.
    for (int i = 0; i < 12; ++i)
        video.append(QJsonObject{{"vid", 700 + i},
                                 {"title", kVideos[i % kVideos.size()] +
                                               (i >= kVideos.size() ? QStringLiteral(" (2)") : QString())},
                                 {"duration", 30 + i * 25}});

    // The written dialog is with uid 100, who exists only when at least one friend was generated.
    // Its messages run from oldest to newest, and the last is marked unread.
    QJsonArray dialogs;
    if (friends > 0)
        dialogs.append(QJsonObject{
            {"with", firstFriend},
            {"generate", 40},
            {"messages",
             QJsonArray{
                 QJsonObject{{"from", "them"},
                             {"text", QStringLiteral("Привет! Ты уже попробовал Taq?")},
                             {"ago", 900}},
                 QJsonObject{{"from", "me"}, {"text", QStringLiteral("Да, как раз сейчас")}, {"ago", 840}},
                 QJsonObject{{"from", "them"},
                             {"text", QStringLiteral("Напиши, как впечатления :)")},
                             {"ago", 120},
                             {"read", false}}}}});

    // The counters and photo_count are fixed numbers, not computed from the arrays beside them, so
    // changing the media above does not change them.
    QJsonObject demo{
        {"login", "demo@taq.local"},
        {"password", "demo"},
        {"uid", demoUid},
        {"friends", friendIds},
        {"lists", lists},
        {"communities", communities},
        {"counters",
         QJsonObject{{"friends", 2}, {"groups", 1}, {"photos", 0}, {"videos", 3}, {"events", 12}}},
        {"audio", audio},
        {"video", video},
        {"photo_count", 150},
        {"dialogs", dialogs},
        {"generate_dialogs", QJsonObject{{"min", longHistories ? 200 : 3},
                                         {"max", longHistories ? 2000 : 300},
                                         {"unread_every", 9}}}};
    // Names demo as a friend in return, so the friendship holds from both sides. There is no
    // generate_dialogs here, and the dialog list is empty.
    QJsonObject test{{"login", "test@taq.local"},
                     {"password", "test"},
                     {"uid", testUid},
                     {"friends", QJsonArray{demoUid}},
                     {"dialogs", QJsonArray{}}};

    // Generated friends appear only under "people"; the two accounts are the only entries with a
    // login.
    return QJsonObject{
        {"clock_offset", 0},
        {"update",
         QJsonObject{{"version", "1.2"}, {"notes", QStringLiteral("Новая версия Taq.\nИсправлены ошибки.")}}},
        {"phrases", ToArray(kPhrases)},
        {"replies", ToArray(kReplies)},
        {"people", people},
        {"accounts", QJsonArray{demo, test}}};
}
