// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/shell/ShellFileTypes.h"

#include "platform/base/ProgramInfo.h"
#include "platform/shell/AtomicFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

QString Q(const CString& text) {
    return QString::fromUtf8(text.str());
}

// A value of type string in a desktop entry: backslash, newline, tab and carriage return are
// written as escapes, and a leading space would otherwise be trimmed.
std::string EscapeDesktopString(const std::string& value) {
    // Works byte by byte, which leaves UTF-8 sequences whole. Only a space at index 0 becomes \s;
    // later ones stay as they are.
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case ' ':
            out += i == 0 ? "\\s" : " ";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string EscapeXml(const std::string& text) {
    // One pass over the input, so the ampersand of an escape just written is not escaped again:
    // "A&B" becomes "A&amp;B". A single quote stays, since MimePackage puts its attributes in
    // double quotes.
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// True when a regular file (or a link to one) is at path: the tools read what they find, and
// a pipe would keep them waiting.
bool IsRegularFile(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// The whole regular file at path; empty when there is none.
std::string ReadText(const QString& path) {
    QByteArray content;
    ReadRegularFile(QFile::encodeName(path).toStdString(), content);
    return content.toStdString();
}

// True when the cache file is missing or older than source.
bool IsStale(const QString& cache, const QString& source) {
    // Equal times count as fresh. Register makes sure that source exists before it asks.
    const QFileInfo cacheInfo(cache);
    return !cacheInfo.exists() || cacheInfo.lastModified() < QFileInfo(source).lastModified();
}

// Runs an installed tool on folder, without a shell, for at most timeoutMs. A plain fork and
// exec: the child touches nothing of this process's memory before it becomes the tool.
void RunTool(const QString& name, const QString& folder, int timeoutMs) {
    // A tool that is not installed is passed over without a warning, since the registration does
    // not depend on it.
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty())
        return;
    // Both strings and argv are built before the fork. Where other threads run, the child may only
    // make async-signal-safe calls until execv: an allocation there could wait for ever on a lock
    // that another thread held at the fork.
    const std::string path = program.toStdString();
    const std::string argument = folder.toStdString();
    char* const argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(argument.c_str()),
                          nullptr};
    const pid_t pid = fork();
    if (pid < 0) {
        WarnOnStderr(QStringLiteral("cannot run %1: %2")
                         .arg(program, QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    if (pid == 0) {
        // The tool gets no input to wait for and its normal output is dropped. Its stderr is left
        // alone, so its own error messages still appear.
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
        }
        execv(argv[0], argv);
        // Reached only when execv failed. _exit skips the exit handlers and stream buffers copied
        // from the parent, which exit would run and flush a second time. The status 127 makes the
        // parent warn that the tool failed.
        _exit(127);
    }
    QElapsedTimer elapsed;
    elapsed.start();
    int status = 0;
    for (;;) {
        // WNOHANG keeps the wait from blocking, so the loop can check the time limit every 2 ms.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        // No status can be had, for instance because SIGCHLD is ignored and the kernel reaped the
        // child itself. There is nothing to judge, so no warning is given.
        if (done < 0 && errno != EINTR)
            return;
        if (elapsed.elapsed() > timeoutMs) {
            kill(pid, SIGKILL);
            // The killed child still has to be reaped, or it would stay as a zombie. This wait may
            // block, since SIGKILL cannot be caught or ignored.
            waitpid(pid, &status, 0);
            WarnOnStderr(QStringLiteral("%1 did not finish within %2 ms; stopped it")
                             .arg(program, QString::number(timeoutMs)));
            return;
        }
        usleep(2000);
    }
    // A tool ended by a signal counts as failed, as does a nonzero exit status. The warning is all
    // that follows: the caller gets no result.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        WarnOnStderr(QStringLiteral("%1 %2 failed").arg(program, folder));
}

// An exclusive lock on a folder among the instances of this program, for as long as it lives:
// their registrations write the same files and run the same tools, which must not overlap.
class FolderLock {
public:
    // The lock is taken on the folder's own descriptor, so no lock file is left behind. The folder
    // is created first, since a new user may not have it yet. O_CLOEXEC keeps the tools that
    // RunTool starts from inheriting the descriptor, and the lock with it. The caller must ask
    // Locked() before it writes.
    FolderLock(const QString& folder, int timeoutMs) {
        QDir().mkpath(folder);
        m_fd = ::open(QFile::encodeName(folder).constData(),
                      O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            return;
        QElapsedTimer elapsed;
        elapsed.start();
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            // EWOULDBLOCK means that another holder has the lock, and EINTR that a signal came in
            // between; both are tried again every 5 ms until the time is up. Any other error would
            // not pass with waiting, so it ends the attempt at once.
            if ((errno != EWOULDBLOCK && errno != EINTR) || elapsed.elapsed() > timeoutMs) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
            usleep(5000);
        }
        m_locked = true;
    }
    // Closing the descriptor also releases the lock.
    ~FolderLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Locked() const { return m_locked; }

private:
    int m_fd = -1;
    bool m_locked = false;
};

// The program an Exec value starts: its first argument, unquoted. "" when there is none.
std::string ExecProgram(const std::string& exec) {
    // Expects a value whose string escapes are already undone, as DesktopEntryValue returns it.
    // Unquoted, the program ends at the first space, or at the end of the value. Quoted, it ends
    // at the closing quote, and a backslash makes the next character literal: "/opt/my app/run" %f
    // gives /opt/my app/run. A quote that is never closed gives "".
    std::string program;
    if (exec.empty() || exec[0] != '"')
        return exec.substr(0, exec.find(' '));
    for (std::size_t i = 1; i < exec.size(); ++i) {
        if (exec[i] == '"')
            return program;
        if (exec[i] == '\\' && i + 1 < exec.size())
            ++i;
        program += exec[i];
    }
    return {};
}

// The value of key in the [Desktop Entry] group of a desktop entry, string escapes undone.
std::string DesktopEntryValue(const QString& path, const std::string& key) {
    // The first match in the group wins, and the same key in another group, such as an action's
    // Exec, is passed over. The line must begin with the key and an equals sign, so TryExec= does
    // not match Exec.
    const QByteArray text = QByteArray::fromStdString(ReadText(path));
    bool inMainGroup = false;
    for (const QByteArray& raw : text.split('\n')) {
        const std::string line = raw.trimmed().toStdString();
        if (!line.empty() && line[0] == '[')
            inMainGroup = line == "[Desktop Entry]";
        else if (inMainGroup && line.rfind(key + '=', 0) == 0) {
            std::string value;
            for (std::size_t i = key.size() + 1; i < line.size(); ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    // Stepping over the character after the backslash keeps an escaped backslash
                    // from starting another escape: \\s gives a backslash and an s, not a space.
                    const char next = line[++i];
                    value += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next;
                } else {
                    value += line[i];
                }
            }
            return value;
        }
    }
    return {};
}

// Everything but the Exec and TryExec lines: two entries that differ only in the program they
// start (an entry written before TryExec was, too).
std::string WithoutExec(const std::string& entry) {
    std::string out;
    std::string::size_type start = 0;
    while (start < entry.size()) {
        const auto end = entry.find('\n', start);
        const auto length = end == std::string::npos ? std::string::npos : end - start + 1;
        const std::string line = entry.substr(start, length);
        if (line.rfind("Exec=", 0) != 0 && line.rfind("TryExec=", 0) != 0)
            out += line;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

} // namespace

ShellFileTypes::DocString ShellFileTypes::DocString::Parse(const CString& docString) {
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        const auto end = docString.str().find('\n', start);
        // On the last field end is npos, and the huge length is cut by substr to what is left.
        fields.push_back(docString.str().substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Fills up a short string with empty fields and drops fields past the seventh, so the indexing
    // below is valid for any input: "A\n\nB" gives "A", "", "B" and four empty fields.
    fields.resize(7);
    return {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]};
}

// The path is made absolute now, so a later change of the working directory cannot alter the Exec
// line. Links in it are kept; IsInstalled resolves them when it compares.
ShellFileTypes::ShellFileTypes(const DocString& doc, const CString& executablePath)
    : m_doc(doc), m_executable(QFileInfo(Q(executablePath)).absoluteFilePath().toStdString()),
      m_dataFolder(
          QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()) {
    // standardLocations also lists the user's own folder, which must not count as a system one, or
    // an entry that Register wrote itself would look like a package's. The order is kept, since
    // the first folder takes precedence.
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        if (folder.toStdString() != m_dataFolder.str())
            m_systemFolders.emplace_back(folder.toStdString());
}

CString ShellFileTypes::GetBaseName() const {
    // Spaces and punctuation are dropped, so "My Game 2" gives "mygame2" and the result fits a
    // file name, an icon name and a MIME type alike. A title with no usable character gives
    // "document". A changed title changes every derived name, and files written under the old one
    // are not removed.
    std::string name;
    for (const char c : m_doc.windowTitle.str()) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return name.empty() ? CString("document") : CString(name);
}

CString ShellFileTypes::GetMimeType() const {
    return "application/x-" + GetBaseName().str();
}

CString ShellFileTypes::GetDesktopFilePath() const {
    return m_dataFolder.str() + "/applications/" + GetBaseName().str() + ".desktop";
}

CString ShellFileTypes::GetMimePackagePath() const {
    return m_dataFolder.str() + "/mime/packages/" + GetBaseName().str() + ".xml";
}

CString ShellFileTypes::GetInstalledDesktopFilePath() const {
    // The first hit is returned even if it launches another program, as it hides those in later
    // folders. IsInstalled then judges that entry alone.
    for (const CString& folder : m_systemFolders) {
        const std::string path = folder.str() + "/applications/" + GetBaseName().str() + ".desktop";
        if (QFileInfo::exists(QString::fromStdString(path)))
            return path;
    }
    return {};
}

bool ShellFileTypes::IsInstalled() const {
    const CString entry = GetInstalledDesktopFilePath();
    if (entry.IsEmpty())
        return false;
    QString program = QString::fromStdString(ExecProgram(DesktopEntryValue(Q(entry), "Exec")));
    // A bare program name is looked up in PATH, as the desktop does when it launches the entry.
    if (!program.isEmpty() && !program.startsWith(u'/'))
        program = QStandardPaths::findExecutable(program);
    // Canonical paths resolve links, so an entry that names a link in /usr/bin matches the
    // executable it points to. A file that does not exist gives an empty path; without the
    // emptiness check two missing files would compare equal.
    const QString launched = program.isEmpty() ? QString() : QFileInfo(program).canonicalFilePath();
    return !launched.isEmpty() && launched == QFileInfo(Q(m_executable)).canonicalFilePath();
}

std::string ShellFileTypes::QuoteExecArgument(const std::string& argument) {
    // Three layers in a fixed order: the quoting, then the string escapes, then the doubled
    // percent signs. For the argument a$b% the first gives "a\$b%", the second "a\\$b%" and the
    // third "a\\$b%%". A backslash in the path ends up as four.
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    // The general string escapes apply on top of the quoting, and a literal percent sign would
    // otherwise start a field code.
    std::string out;
    for (const char c : EscapeDesktopString(quoted)) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

std::string ShellFileTypes::DesktopEntry() const {
    const std::string base = GetBaseName().str();
    std::string entry = "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Version=1.4\n";
    entry += "Name=" + EscapeDesktopString(m_doc.windowTitle.str()) + "\n";
    entry += "Exec=" + QuoteExecArgument(m_executable.str()) + " %f\n";
    // Once the executable is gone (a build tree deleted), menus leave the entry out.
    entry += "TryExec=" + EscapeDesktopString(m_executable.str()) + "\n";
    entry += "Icon=" + base + "\n";
    entry += "Terminal=false\n";
    entry += "Categories=" + GetProgramInfo().desktopCategories.str() + "\n";
    entry += "MimeType=" + GetMimeType().str() + ";\n";
    return entry;
}

std::string ShellFileTypes::MimePackage() const {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    xml += "  <mime-type type=\"" + GetMimeType().str() + "\">\n";
    xml += "    <comment>" + EscapeXml(m_doc.regFileTypeName.str()) + "</comment>\n";
    // The extension is expected with its dot: ".abc" gives the pattern "*.abc". An empty one would
    // give "*", which claims every file, so then no pattern is written.
    if (!m_doc.filterExt.IsEmpty())
        xml += "    <glob pattern=\"*" + EscapeXml(m_doc.filterExt.str()) + "\"/>\n";
    xml += "  </mime-type>\n"
           "</mime-info>\n";
    return xml;
}

bool ShellFileTypes::Register(const IconSet& appIcons, const IconSet& docIcons,
                              int toolTimeoutMs) const {
    if (m_dataFolder.IsEmpty()) {
        WarnOnStderr(QStringLiteral("no data folder to register the document type in"));
        return false;
    }
    // Not even the folders are made where another user could take what is written.
    if (CheckWritePlace(m_dataFolder.str()) == kOtherUsersPlace) {
        WarnOnStderr(QStringLiteral("%1 is a link or folder of another user; the document type "
                                    "is not registered there")
                         .arg(Q(m_dataFolder)));
        return false;
    }
    // Another instance that registers at the same moment finishes first.
    const FolderLock lock(Q(m_dataFolder), 4 * toolTimeoutMs);
    if (!lock.Locked()) {
        WarnOnStderr(
            QStringLiteral("cannot lock %1 to register the document type").arg(Q(m_dataFolder)));
        return false;
    }
    if (IsInstalled()) {
        // A user's entry of the same name would hide the package's; one that an earlier
        // registration wrote for another executable goes, anything else the user made stays
        // (ReadText gives nothing for what is no regular file).
        const QString desktop = Q(GetDesktopFilePath());
        if (WithoutExec(ReadText(desktop)) == WithoutExec(DesktopEntry())) {
            if (!QFile::remove(desktop)) {
                WarnOnStderr(QStringLiteral("cannot remove %1").arg(desktop));
                return false;
            }
            RunTool(QStringLiteral("update-desktop-database"),
                    Q(m_dataFolder) + QStringLiteral("/applications"), toolTimeoutMs);
        }
        return true;
    }
    bool complete = true;
    auto write = [&complete](const QString& path, const std::string& content) {
        // What a killed run's registration left beside it goes first.
        RemoveStaleTemporaries(QFile::encodeName(path).toStdString());
        QString error;
        const WriteOutcome outcome =
            WriteFileIfChanged(path, QByteArray::fromStdString(content), error);
        if (outcome == WriteOutcome::Failed) {
            WarnOnStderr(error);
            complete = false;
        }
        return outcome == WriteOutcome::Written;
    };

    const QString folder = Q(m_dataFolder);
    const QString base = Q(GetBaseName());
    const QString docIcon = Q(GetMimeType()).replace(u'/', u'-');
    // Concatenated rather than formatted: the folder itself may contain "%1".
    auto icon = [&folder](int size, const QString& kind, const QString& name) {
        const QString edge = QString::number(size);
        return folder + QStringLiteral("/icons/hicolor/") + edge + u'x' + edge + u'/' + kind +
               u'/' + name + QStringLiteral(".png");
    };
    for (const auto& [size, png] : appIcons)
        write(icon(size, QStringLiteral("apps"), base), png);
    for (const auto& [size, png] : docIcons)
        write(icon(size, QStringLiteral("mimetypes"), docIcon), png);

    const QString package = Q(GetMimePackagePath());
    const bool packageWritten = write(package, MimePackage());
    if (IsRegularFile(package) &&
        (packageWritten || IsStale(folder + QStringLiteral("/mime/mime.cache"), package)))
        RunTool(QStringLiteral("update-mime-database"), folder + QStringLiteral("/mime"),
                toolTimeoutMs);

    const QString desktop = Q(GetDesktopFilePath());
    const bool desktopWritten = write(desktop, DesktopEntry());
    if (IsRegularFile(desktop) &&
        (desktopWritten ||
         IsStale(folder + QStringLiteral("/applications/mimeinfo.cache"), desktop)))
        RunTool(QStringLiteral("update-desktop-database"), folder + QStringLiteral("/applications"),
                toolTimeoutMs);
    return complete;
}
