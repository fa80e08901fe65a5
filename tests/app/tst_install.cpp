// Installing on a desktop: "cmake --install" into a temporary prefix lays out the program, its
// program folder, the launcher, the icons, the metainfo and the manual page, and the installed
// program starts offscreen, finds its program folder under share/taq, registers the shipped
// Tahoma, writes its autostart entry and ends cleanly on SIGTERM. The Debian package built by
// CPack carries exactly the expected files, its dependencies once each, and passes the checks a
// distribution makes (lintian, desktop-file-validate, appstreamcli); the program unpacked from
// it starts too, with Tahoma taken from the fonts package it depends on.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>
#include <QXmlStreamReader>

namespace {
QString BinaryDir() {
    return qEnvironmentVariable("TAQ_BINARY_DIR");
}
QString SourceDir() {
    return qEnvironmentVariable("TAQ_SOURCE_DIR");
}
// fonts-wine's Tahoma, which the package links to and the build copies.
const QString kSystemTahoma = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");

// Runs a command to its end; its output goes to *output when given. Returns its exit code, or
// -1 when it did not start or end normally.
int RunCode(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    const QByteArray out = process.readAll();
    if (output)
        *output = out;
    return process.exitCode();
}

bool Run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    QByteArray out;
    const int code = RunCode(program, arguments, &out);
    if (output)
        *output = out;
    if (code != 0)
        qWarning().noquote() << program << arguments.join(u' ') << "\n" << out.right(3000);
    return code == 0;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Gunzip(const QString& path) {
    QByteArray out;
    return RunCode(QStringLiteral("gzip"), {QStringLiteral("-dc"), path}, &out) == 0 ? out : QByteArray();
}

// The key = value lines of a desktop entry's first group.
QHash<QString, QString> DesktopEntry(const QString& path) {
    QHash<QString, QString> entry;
    const QStringList lines = QString::fromUtf8(ReadFile(path)).split(u'\n');
    if (lines.value(0) != QLatin1String("[Desktop Entry]"))
        return entry;
    for (const QString& line : lines)
        if (line.contains(u'='))
            entry.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    return entry;
}

struct TStartedCopy {
    QString error;  // empty when the copy started and ended cleanly
    QString folder; // the program folder its first trace line names
    QByteArray trace;
};

// Starts an installed copy offscreen with its own folders, waits until its start line names its
// program folder, then ends it with SIGTERM.
TStartedCopy StartAndStop(const QString& executable, const QString& home) {
    TStartedCopy copy;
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
    taq.start(executable, {QStringLiteral("--data-dir"), home + QStringLiteral("/taqdata"),
                           QStringLiteral("--service-url"), QStringLiteral("http://127.0.0.1:9"),
                           QStringLiteral("--account"), QStringLiteral("user@example.org")});
    if (!taq.waitForStarted()) {
        copy.error = QStringLiteral("not started");
        return copy;
    }
    QElapsedTimer clock;
    clock.start();
    const QByteArray mark = "Taq " TAQ_VERSION ", ";
    while (!copy.trace.contains(mark) && clock.elapsed() < 60000 && taq.state() == QProcess::Running) {
        taq.waitForReadyRead(500);
        copy.trace += taq.readAllStandardError();
    }
    const int at = copy.trace.indexOf(mark);
    if (at >= 0) {
        const int end = copy.trace.indexOf('\n', at);
        copy.folder = QString::fromUtf8(copy.trace.mid(at + mark.size(), end - at - mark.size())).trimmed();
    }
    QTest::qWait(500);
    taq.terminate();
    if (!taq.waitForFinished(20000) || taq.exitStatus() != QProcess::NormalExit || taq.exitCode() != 0)
        copy.error = QStringLiteral("did not end cleanly: ") + QString::fromUtf8(copy.trace.right(2000));
    else if (!QFile::exists(home + QStringLiteral("/taqdata/Options.xml")))
        copy.error = QStringLiteral("no Options.xml");
    return copy;
}

// The installed copy registered the Tahoma of its program folder, unless the system has one.
QString CheckFontRegistered(const TStartedCopy& copy, const QString& programFolder) {
    const QString font = QDir(programFolder).filePath(QStringLiteral("Fonts/tahoma.ttf"));
    const bool loaded = copy.trace.contains(("Font loaded: " + font).toUtf8());
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        return loaded ? QStringLiteral("registered a second Tahoma") : QString();
    return loaded ? QString()
                  : QStringLiteral("Tahoma not registered from %1:\n%2")
                        .arg(font, QString::fromUtf8(copy.trace));
}

// The autostart entry the copy wrote: it names the executable in TryExec and validates.
QString CheckAutostartEntry(const QString& home, const QString& executable) {
    const QString path = home + QStringLiteral("/config/autostart/taq.desktop");
    if (DesktopEntry(path).value(QStringLiteral("TryExec")) != executable)
        return QStringLiteral("autostart entry: TryExec is not %1:\n%2")
            .arg(executable, QString::fromUtf8(ReadFile(path)));
    QByteArray out;
    if (RunCode(QStringLiteral("desktop-file-validate"), {path}, &out) != 0 || !out.trimmed().isEmpty())
        return QStringLiteral("autostart entry does not validate: ") + QString::fromUtf8(out);
    return QString();
}

// The scalable icon draws the same picture as the 64-pixel PNG (up to anti-aliasing).
QString CheckScalableIcon(const QString& svg, const QString& png) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return QStringLiteral("SVG icon does not load");
    const QImage expected = QImage(png).convertToFormat(QImage::Format_ARGB32);
    QImage drawn(expected.size(), QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    renderer.render(&painter);
    painter.end();
    qint64 difference = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
            difference += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) +
                          qAbs(qAlpha(a) - qAlpha(b));
        }
    const double perChannel = double(difference) / (4.0 * drawn.width() * drawn.height());
    return perChannel < 3.0 ? QString()
                            : QStringLiteral("SVG icon differs from the PNG: %1 per channel").arg(perChannel);
}

// The manual page documents every option the README lists.
QString CheckManualPage(const QString& gz) {
    const QString page = QString::fromUtf8(Gunzip(gz)).replace(QLatin1String("\\-"), QLatin1String("-"));
    if (!page.startsWith(QLatin1String(".TH TAQ 1 ")) || !page.contains(QLatin1String("Taq " TAQ_VERSION)))
        return QStringLiteral("manual page: no title with the version");
    // The README's paragraph that starts with "Useful options:".
    const QString readme = QString::fromUtf8(ReadFile(SourceDir() + QStringLiteral("/README.md")));
    const QString paragraph =
        readme.mid(readme.indexOf(QLatin1String("Useful options:"))).section(QLatin1String("\n\n"), 0, 0);
    QStringList options;
    for (const QRegularExpressionMatch& m :
         QRegularExpression(QStringLiteral("`(--[a-z-]+)")).globalMatch(paragraph))
        options << m.captured(1);
    if (options.size() < 5)
        return QStringLiteral("README lists only %1 options").arg(options.size());
    for (const QString& option : options)
        if (!page.contains(option))
            return QStringLiteral("manual page lacks ") + option;
    return QString();
}

// Checks the installed tree under root (a prefix); empty when everything is there.
QString CheckLayout(const QString& root) {
    const QString program = root + QStringLiteral("/share/taq/");
    for (const char* file :
         {"bin/taq", "share/taq/Language/ru.lng", "share/taq/Smiles/Vuvazev/_define.ini",
          "share/taq/Smiles/Vuvazev/aa.gif", "share/taq/Sound/message.mp3", "share/taq/Images/user.png",
          "share/taq/Images/Icons/online.png", "share/taq/Images/Settings/style1.png",
          "share/taq/Dictionary/ru_RU.dic", "share/applications/taq.desktop",
          "share/metainfo/taq.metainfo.xml", "share/doc/taq/copyright", "share/doc/taq/changelog.gz",
          "share/man/man1/taq.1.gz"})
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
    if (const QString error =
            CheckScalableIcon(root + QStringLiteral("/share/icons/hicolor/scalable/apps/taq.svg"),
                              root + QStringLiteral("/share/icons/hicolor/64x64/apps/taq.png"));
        !error.isEmpty())
        return error;
    const QHash<QString, QString> entry =
        DesktopEntry(root + QStringLiteral("/share/applications/taq.desktop"));
    for (const auto& [key, value] :
         {std::pair{"Type", "Application"}, {"Name", "Taq"}, {"Exec", "taq"}, {"Icon", "taq"}})
        if (entry.value(QLatin1String(key)) != QLatin1String(value))
            return QStringLiteral("desktop entry: ") + QLatin1String(key);
    if (!entry.value(QStringLiteral("Categories")).split(u';').contains(QStringLiteral("InstantMessaging")))
        return QStringLiteral("desktop entry: Categories");
    const QByteArray changelog = Gunzip(root + QStringLiteral("/share/doc/taq/changelog.gz"));
    if (!changelog.startsWith("taq (" TAQ_VERSION ") "))
        return QStringLiteral("changelog does not start with this version: ") +
               QString::fromUtf8(changelog.left(80));
    return CheckManualPage(root + QStringLiteral("/share/man/man1/taq.1.gz"));
}

// What the metainfo says about the release and the launcher.
QString CheckMetainfo(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("metainfo not readable");
    QXmlStreamReader xml(&file);
    QStringList releases, launchables, screenshots;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("release"))
            releases << xml.attributes().value(QLatin1String("version")).toString();
        else if (xml.name() == QLatin1String("launchable"))
            launchables << xml.readElementText();
        else if (xml.name() == QLatin1String("image"))
            screenshots << xml.readElementText();
    }
    if (xml.hasError())
        return QStringLiteral("metainfo: ") + xml.errorString();
    if (releases.value(0) != QLatin1String(TAQ_VERSION))
        return QStringLiteral("metainfo: the newest release is not ") + QLatin1String(TAQ_VERSION);
    if (launchables != QStringList{QStringLiteral("taq.desktop")})
        return QStringLiteral("metainfo: launchable ") + launchables.join(u',');
    if (screenshots.isEmpty())
        return QStringLiteral("metainfo: no screenshots");
    for (const QString& url : screenshots)
        if (!url.startsWith(QLatin1String("https://")) || !url.endsWith(QLatin1String(".png")))
            return QStringLiteral("metainfo: screenshot ") + url;
    return QString();
}

// The names of a control field's comma-separated list of packages, versions dropped.
QStringList PackageNames(const QByteArray& fields, const char* field) {
    QStringList names;
    for (const QString& line : QString::fromUtf8(fields).split(u'\n'))
        if (line.startsWith(QLatin1String(field) + QLatin1String(": ")))
            for (const QString& item : line.section(u':', 1).split(u','))
                names << item.trimmed().section(u' ', 0, 0);
    return names;
}

// The package's files as "path" or "path -> target", from dpkg-deb --contents; folders left out.
QStringList PackageFiles(const QByteArray& contents) {
    QStringList files;
    for (const QString& line : QString::fromUtf8(contents).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u'd'))
            continue;
        const int at = line.indexOf(QLatin1String(" ./"));
        files << line.mid(at + 3);
    }
    files.sort();
    return files;
}

// What the package must hold: every file of resources/ but its README in the program folder,
// the dictionaries the build copies, the link to fonts-wine's Tahoma, and the desktop files.
QStringList ExpectedPackageFiles() {
    QStringList files = {QStringLiteral("usr/bin/taq"),
                         QStringLiteral("usr/share/applications/taq.desktop"),
                         QStringLiteral("usr/share/doc/taq/changelog.gz"),
                         QStringLiteral("usr/share/doc/taq/copyright"),
                         QStringLiteral("usr/share/icons/hicolor/scalable/apps/taq.svg"),
                         QStringLiteral("usr/share/man/man1/taq.1.gz"),
                         QStringLiteral("usr/share/metainfo/taq.metainfo.xml"),
                         QStringLiteral("usr/share/taq/Fonts/tahoma.ttf -> ../../wine/fonts/tahoma.ttf")};
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        files << QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/taq.png").arg(size);
    for (const char* dictionary : {"en_US.aff", "en_US.dic", "ru_RU.aff", "ru_RU.dic"})
        files << QStringLiteral("usr/share/taq/Dictionary/") + QLatin1String(dictionary);
    const QDir resources(SourceDir() + QStringLiteral("/resources"));
    for (QDirIterator it(resources.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString relative = resources.relativeFilePath(it.next());
        if (relative != QLatin1String("README.md"))
            files << QStringLiteral("usr/share/taq/") + relative;
    }
    files.sort();
    return files;
}

// Lintian's findings that fail the package: errors, warnings, pedantic tags, and every
// hardening tag. Debug and sanitizer builds are not optimised, so the checked C library
// functions (_FORTIFY_SOURCE) stay out of them; there that one tag is expected.
QStringList LintianFailures(const QByteArray& output) {
    QStringList failures;
    for (const QString& line : QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts)) {
        const QString kind = line.left(3);
        if (kind != QLatin1String("E: ") && kind != QLatin1String("W: ") && kind != QLatin1String("P: ") &&
            kind != QLatin1String("I: "))
            continue; // lintian's own notes, such as running as root
#ifndef TAQ_FORTIFIED
        if (line.contains(QLatin1String(" hardening-no-fortify-functions ")))
            continue;
#endif
        if (kind != QLatin1String("I: ") || line.contains(QLatin1String(" hardening-")))
            failures << line;
    }
    return failures;
}
} // namespace

class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(QFile::exists(kSystemTahoma), "fonts-wine is not installed"); }

    // A prefix with a space, "$" and "%": the autostart entry must quote the path it names.
    void installedProgramStarts() {
        QTemporaryDir work;
        const QString prefix = work.filePath(QStringLiteral("inst dir $HOME 100%"));
        QVERIFY(Run(QStringLiteral(TAQ_CMAKE_COMMAND),
                    {QStringLiteral("--install"), BinaryDir(), QStringLiteral("--prefix"), prefix}));
        QCOMPARE(CheckLayout(prefix), QString());
        // The plain install carries its own copy of the font.
        QVERIFY(!QFileInfo(prefix + QStringLiteral("/share/taq/Fonts/tahoma.ttf")).isSymLink());
        QCOMPARE(ReadFile(prefix + QStringLiteral("/share/taq/Fonts/tahoma.ttf")), ReadFile(kSystemTahoma));

        const QString executable = prefix + QStringLiteral("/bin/taq");
        const QString home = work.filePath(QStringLiteral("home"));
        const TStartedCopy copy = StartAndStop(executable, home);
        QCOMPARE(copy.error, QString());
        const QString folder = QDir(prefix + QStringLiteral("/share/taq")).canonicalPath();
        QCOMPARE(QDir(copy.folder).canonicalPath(), folder);
        QCOMPARE(CheckFontRegistered(copy, copy.folder), QString());
        QCOMPARE(CheckAutostartEntry(home, executable), QString());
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
        QVERIFY2(fields.contains("Package: taq\n"), fields.constData());
        // The libraries it links, found by dpkg-shlibdeps, and what it loads at run time, each once.
        const QStringList depends = PackageNames(fields, "Depends");
        for (const char* dependency : {"libqt6widgets6", "libqt6network6", "libqt6gui6", "libqt6multimedia6",
                                       "libqt6svg6", "libqt6sql6-sqlite", "libc6", "fonts-wine"})
            QVERIFY2(depends.count(QLatin1String(dependency)) == 1,
                     qPrintable(QLatin1String(dependency) + "\n" + fields));
        QCOMPARE(QSet<QString>(depends.begin(), depends.end()).size(), depends.size());
        const QStringList recommends = PackageNames(fields, "Recommends");
        for (const char* recommended :
             {"gstreamer1.0-plugins-base", "gstreamer1.0-plugins-good", "fonts-noto-color-emoji"})
            QVERIFY2(recommends.contains(QLatin1String(recommended)), fields.constData());
        // No address under a domain reserved for examples or local use.
        const QRegularExpression maintainer(QStringLiteral("^Maintainer: [^<\\n]+ <[^@>]+@([^>]+)>$"),
                                            QRegularExpression::MultilineOption);
        const QString domain = maintainer.match(QString::fromUtf8(fields)).captured(1);
        QVERIFY2(!domain.isEmpty(), fields.constData());
        QVERIFY2(!QRegularExpression(
                      QStringLiteral("(^|\\.)(example(\\.(com|net|org))?|local|localhost|invalid|test)$"))
                      .match(domain)
                      .hasMatch(),
                 qPrintable(domain));

        QByteArray contents;
        QVERIFY(Run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb}, &contents));
        const QStringList files = PackageFiles(contents), expected = ExpectedPackageFiles();
        QStringList unexpected, missing;
        for (const QString& file : files)
            if (!expected.contains(file))
                unexpected << file;
        for (const QString& file : expected)
            if (!files.contains(file))
                missing << file;
        QCOMPARE(unexpected, QStringList());
        QCOMPARE(missing, QStringList());

        // lintian exits with 1 on errors and 2 when it could not check; the rest is judged here.
        QByteArray lintian;
        const int lintianCode =
            RunCode(QStringLiteral("lintian"),
                    {QStringLiteral("--pedantic"), QStringLiteral("--display-info"), deb}, &lintian);
        QVERIFY2(lintianCode == 0 && LintianFailures(lintian).isEmpty(), lintian.constData());

        const QString root = work.filePath(QStringLiteral("root"));
        QVERIFY(Run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root}));
        QCOMPARE(CheckLayout(root + QStringLiteral("/usr")), QString());
        QByteArray out;
        QCOMPARE(RunCode(QStringLiteral("desktop-file-validate"),
                         {root + QStringLiteral("/usr/share/applications/taq.desktop")}, &out),
                 0);
        QCOMPARE(out.trimmed(), QByteArray());
        const QString metainfo = root + QStringLiteral("/usr/share/metainfo/taq.metainfo.xml");
        QCOMPARE(CheckMetainfo(metainfo), QString());
        QVERIFY2(RunCode(QStringLiteral("appstreamcli"),
                         {QStringLiteral("validate"), QStringLiteral("--no-net"),
                          QStringLiteral("--pedantic"), metainfo},
                         &out) == 0 &&
                     !QRegularExpression(QStringLiteral("^[EWIP]: "), QRegularExpression::MultilineOption)
                          .match(QString::fromUtf8(out))
                          .hasMatch(),
                 out.constData());
        // The whole tree: the launcher and the icon the metainfo refers to are found. Its one
        // warning asks for the file to be named after the id (org.taqmessenger.taq.metainfo.xml);
        // the file keeps the program's name, like its launcher.
        RunCode(
            QStringLiteral("appstreamcli"),
            {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"), root},
            &out);
        QStringList findings;
        for (const QString& line : QString::fromUtf8(out).split(u'\n'))
            if (QRegularExpression(QStringLiteral("^\\s*[EWIP]: ")).match(line).hasMatch() &&
                !line.contains(QLatin1String("metainfo-filename-cid-mismatch")))
                findings << line;
        QVERIFY2(findings.isEmpty(), out.constData());

        // The font link resolves once fonts-wine's file is where the dependency puts it.
        const QString link = root + QStringLiteral("/usr/share/taq/Fonts/tahoma.ttf");
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(QDir(root + QStringLiteral("/usr/share/wine/fonts")).mkpath(QStringLiteral(".")));
        QVERIFY(QFile::link(kSystemTahoma, root + QStringLiteral("/usr/share/wine/fonts/tahoma.ttf")));
        QCOMPARE(ReadFile(link), ReadFile(kSystemTahoma));

        const QString executable = root + QStringLiteral("/usr/bin/taq");
        const QString home = work.filePath(QStringLiteral("home"));
        const TStartedCopy copy = StartAndStop(executable, home);
        QCOMPARE(copy.error, QString());
        QCOMPARE(QDir(copy.folder).canonicalPath(),
                 QDir(root + QStringLiteral("/usr/share/taq")).canonicalPath());
        QCOMPARE(CheckFontRegistered(copy, copy.folder), QString());
        QCOMPARE(CheckAutostartEntry(home, executable), QString());
    }
};

QTEST_MAIN(TestInstall)
#include "tst_install.moc"
