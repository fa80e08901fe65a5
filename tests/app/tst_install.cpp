// Installing on a desktop: "cmake --install" into a temporary prefix lays out the program, its
// program folder, the launcher and the icons, and the installed program starts offscreen, finds
// its program folder under share/taq and ends cleanly on SIGTERM. The Debian package built by
// CPack carries the same files and its dependencies, and the program unpacked from it starts too.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QString BinaryDir() { return qEnvironmentVariable("TAQ_BINARY_DIR"); }

// Runs a command to its end; its output goes to *output when given.
bool Run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
         const QString& folder = QString()) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(600000))
        return false;
    const QByteArray out = process.readAll();
    if (output)
        *output = out;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(u' ') << "\n" << out.right(3000);
        return false;
    }
    return true;
}

// Starts an installed copy offscreen with its own folders, waits until its first trace line
// names its program folder, then ends it with SIGTERM. Returns the folder it named.
QString StartAndStop(const QString& executable, const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TAQ_PROGRAM_DIR")); // the tests' own override of the folder
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("taq.trace.debug=true"));
    env.insert(QStringLiteral("TAQ_PASSWORD"), QStringLiteral("secret"));
    QProcess taq;
    taq.setProcessEnvironment(env);
    // A closed local port: the program signs in, fails and waits to try again.
    taq.start(executable, {QStringLiteral("--data-dir"), home + QStringLiteral("/taqdata"), QStringLiteral("--service-url"),
                           QStringLiteral("http://127.0.0.1:9"), QStringLiteral("--account"), QStringLiteral("user@example.org")});
    if (!taq.waitForStarted())
        return QStringLiteral("not started");
    QByteArray trace;
    QElapsedTimer clock;
    clock.start();
    const QByteArray mark = "Taq " TAQ_VERSION ", ";
    while (!trace.contains(mark) && clock.elapsed() < 60000 && taq.state() == QProcess::Running) {
        taq.waitForReadyRead(500);
        trace += taq.readAllStandardError();
    }
    QString folder;
    const int at = trace.indexOf(mark);
    if (at >= 0) {
        const int end = trace.indexOf('\n', at);
        folder = QString::fromUtf8(trace.mid(at + mark.size(), end - at - mark.size())).trimmed();
    }
    QTest::qWait(500);
    taq.terminate();
    if (!taq.waitForFinished(20000) || taq.exitStatus() != QProcess::NormalExit || taq.exitCode() != 0)
        return QStringLiteral("did not end cleanly: ") + QString::fromUtf8(trace.right(2000));
    if (!QFile::exists(home + QStringLiteral("/taqdata/Options.xml")))
        return QStringLiteral("no Options.xml");
    return folder;
}

// Checks the installed tree under root (a prefix); empty when everything is there.
QString CheckLayout(const QString& root) {
    const QString program = root + QStringLiteral("/share/taq/");
    for (const char* file : {"bin/taq", "share/taq/Language/ru.lng", "share/taq/Smiles/Vuvazev/_define.ini",
                             "share/taq/Smiles/Vuvazev/aa.gif", "share/taq/Sound/message.mp3",
                             "share/taq/Images/user.png", "share/taq/Images/Icons/online.png",
                             "share/taq/Images/Settings/style1.png", "share/applications/taq.desktop",
                             "share/doc/taq/LICENSES.md"})
        if (!QFile::exists(root + u'/' + QLatin1String(file)))
            return QStringLiteral("missing ") + QLatin1String(file);
    if (!(QFile::permissions(root + QStringLiteral("/bin/taq")) & QFileDevice::ExeUser))
        return QStringLiteral("bin/taq is not executable");
    if (QFile::exists(program + QStringLiteral("README.md")))
        return QStringLiteral("the resources' README was installed");
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString icon = root + QStringLiteral("/share/icons/hicolor/%1x%1/apps/taq.png").arg(size);
        if (QImage(icon).size() != QSize(size, size))
            return QStringLiteral("bad icon ") + icon;
    }
    QFile file(root + QStringLiteral("/share/applications/taq.desktop"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("desktop entry not readable");
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (lines.value(0) != QLatin1String("[Desktop Entry]"))
        return QStringLiteral("desktop entry: no group");
    QHash<QString, QString> entry;
    for (const QString& line : lines)
        if (line.contains(u'='))
            entry.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    for (const auto& [key, value] : {std::pair{"Type", "Application"}, {"Name", "Taq"}, {"Exec", "taq"}, {"Icon", "taq"}})
        if (entry.value(QLatin1String(key)) != QLatin1String(value))
            return QStringLiteral("desktop entry: ") + QLatin1String(key);
    if (!entry.value(QStringLiteral("Categories")).split(u';').contains(QStringLiteral("InstantMessaging")))
        return QStringLiteral("desktop entry: Categories");
    return QString();
}
} // namespace

class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void installedProgramStarts() {
        QTemporaryDir prefix;
        QVERIFY(Run(QStringLiteral(TAQ_CMAKE_COMMAND),
                    {QStringLiteral("--install"), BinaryDir(), QStringLiteral("--prefix"), prefix.path()}));
        QCOMPARE(CheckLayout(prefix.path()), QString());
        const QString folder = StartAndStop(prefix.filePath(QStringLiteral("bin/taq")), prefix.filePath(QStringLiteral("home")));
        QCOMPARE(QDir(folder).canonicalPath(), QDir(prefix.filePath(QStringLiteral("share/taq"))).canonicalPath());
    }

    void debianPackage() {
        QTemporaryDir work;
        QVERIFY(Run(QStringLiteral(TAQ_CPACK_COMMAND),
                    {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                     BinaryDir() + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), work.path()}));
        const QStringList debs = QDir(work.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        const QString deb = work.filePath(debs.first());

        QByteArray fields;
        QVERIFY(Run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb}, &fields));
        QVERIFY2(fields.contains("Package: taq"), fields.constData());
        // The libraries it links, found by dpkg-shlibdeps, and the ones it needs at run time.
        for (const char* dependency :
             {"libqt6widgets6", "libqt6network6", "libqt6gui6", "libqt6multimedia6", "libqt6sql6-sqlite", "libc6"})
            QVERIFY2(fields.contains(dependency), qPrintable(QLatin1String(dependency) + "\n" + fields));
        QVERIFY2(fields.contains("Recommends: gstreamer1.0-plugins-good"), fields.constData());

        const QString root = work.filePath(QStringLiteral("root"));
        QVERIFY(Run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root}));
        QCOMPARE(CheckLayout(root + QStringLiteral("/usr")), QString());
        const QString folder = StartAndStop(root + QStringLiteral("/usr/bin/taq"), work.filePath(QStringLiteral("home")));
        QCOMPARE(QDir(folder).canonicalPath(), QDir(root + QStringLiteral("/usr/share/taq")).canonicalPath());
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
