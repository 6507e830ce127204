/*
 * Ties a document type to this program on a freedesktop desktop by writing icons, a MIME package
 * and a desktop entry under the user's data folder. Names come from the parsed DocString and the
 * executable path, and the text builders escape them for each format. Register writes the files,
 * then uses RunTool to refresh the MIME and desktop databases, but only where a file has changed
 * or a cache is stale. Problems are reported on stderr and do not stop the remaining steps.
 */
#include "platform/ShellFileTypes.h"

#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

QString Q(const CString& text) {
    return QString::fromUtf8(text.str());
}

// A value of type string in a desktop entry: backslash, newline, tab and carriage return are
// written as escapes, and a leading space would otherwise be trimmed.
std::string EscapeDesktopString(const std::string& value) {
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
            // Only the first character needs this; later spaces are kept as they are.
            out += i == 0 ? "\\s" : " ";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string EscapeXml(const std::string& text) {
    // Works character by character, so the ampersand of one replacement is never escaped a second
    // time.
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

// True when the cache file is missing or older than source.
bool IsStale(const QString& cache, const QString& source) {
    const QFileInfo cacheInfo(cache);
    // Equal times count as fresh; only a strictly older cache is rebuilt.
    return !cacheInfo.exists() || cacheInfo.lastModified() < QFileInfo(source).lastModified();
}

// Runs an installed tool on folder, without a shell, for at most timeoutMs. Started with
// posix_spawn rather than QProcess: QProcess starts its child with a raw clone() that
// ThreadSanitizer does not see, and from then on the sanitizer misses the main thread's locking,
// so that every thread started later in a checked run is reported racing with it.
void RunTool(const QString& name, const QString& folder, int timeoutMs) {
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty())
        return;
    int output[2];
    // Close-on-exec keeps both pipe ends out of the tool. The copies made by adddup2 do not carry
    // the flag, so its stdout and stderr stay open.
    if (pipe2(output, O_CLOEXEC) != 0) {
        WarnOnStderr(QStringLiteral("cannot run %1: %2")
                         .arg(program, QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    // These two arrays own the bytes that argv points to and must live until the spawn.
    const QByteArray path = QFile::encodeName(program);
    const QByteArray argument = QFile::encodeName(folder);
    char* argv[] = {const_cast<char*>(path.constData()), const_cast<char*>(argument.constData()),
                    nullptr};
    pid_t pid = 0;
    // Returns its error number directly rather than through errno, hence strerror(error) below.
    const int error = posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go, or the read loop would never see end of file and would
    // always run to the deadline.
    close(output[1]);
    if (error != 0) {
        close(output[0]);
        WarnOnStderr(QStringLiteral("cannot run %1: %2")
                         .arg(program, QString::fromLocal8Bit(std::strerror(error))));
        return;
    }

    // The tool's output, read until it closes it or the time is up.
    using Clock = std::chrono::steady_clock;
    // One deadline covers both reading and waiting: with 5000 ms, output that closes after 4800
    // leaves 200 for the tool to exit.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto msLeft = [&deadline] {
        // Clamped at zero because poll takes a negative timeout as no limit.
        return int(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                   .count()));
    };
    QByteArray said;
    for (;;) {
        pollfd ready{output[0], POLLIN, 0};
        const int polled = poll(&ready, 1, msLeft());
        // A signal interrupted the call; msLeft() is computed afresh, so retries do not extend the
        // total time.
        if (polled < 0 && errno == EINTR)
            continue;
        // Zero means the time is up, negative a real error. Either way the tool's fate is settled
        // by the wait below.
        if (polled <= 0)
            break;
        char buffer[4096];
        const ssize_t got = read(output[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is end of file: no process holds the write end any more.
        if (got <= 0)
            break;
        said.append(buffer, int(got));
    }
    close(output[0]);

    // Waits for the tool up to waitMs; true once it has ended, with its status.
    const auto waitFor = [pid](int waitMs, int& status) {
        const auto until = Clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            // waitpid has no timeout, so it is polled every 5 ms. It runs before the time check,
            // which gives even a wait of 0 ms one look.
            const pid_t ended = waitpid(pid, &status, WNOHANG);
            // An error other than an interruption ends the wait and counts as not finished.
            if (ended == pid || (ended < 0 && errno != EINTR))
                return ended == pid;
            if (Clock::now() >= until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    int status = 0;
    if (!waitFor(msLeft(), status)) {
        kill(pid, SIGKILL);
        // Collects the killed process so that it does not remain a zombie, for at most one second.
        waitFor(1000, status);
        WarnOnStderr(QStringLiteral("%1 did not finish within %2 ms; stopped it")
                         .arg(program, QString::number(timeoutMs)));
        return;
    }
    // A tool ended by a signal has no exit status and counts as failed too; its captured output
    // goes into the warning.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        WarnOnStderr(QStringLiteral("%1 %2 failed: %3")
                         .arg(program, folder, QString::fromLocal8Bit(said).trimmed()));
    }
}

} // namespace

ShellFileTypes::DocString ShellFileTypes::DocString::Parse(const CString& docString) {
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        const auto end = docString.str().find('\n', start);
        // On the last field end is npos, and substr cuts the oversized length to what is left.
        // "A\n\nB" gives A, an empty field and B.
        fields.push_back(docString.str().substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Missing fields become empty and surplus ones are dropped, so the seven indexes below exist
    // for any input.
    fields.resize(7);
    return {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]};
}

// The data folder is looked up once, here. It is empty when the system offers none, which Register
// checks before writing.
ShellFileTypes::ShellFileTypes(const DocString& doc, const CString& executablePath)
    : m_doc(doc), m_executable(QFileInfo(Q(executablePath)).absoluteFilePath().toStdString()),
      m_dataFolder(
          QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()) {}

CString ShellFileTypes::GetBaseName() const {
    std::string name;
    for (const char c : m_doc.windowTitle.str()) {
        // Keeps letters and digits only, in lower case: "My Game 2" becomes "mygame2". The casts
        // matter, since a negative char is undefined for these functions. The file names, icon
        // name and MIME type all derive from this result, so a changed title registers a separate
        // set.
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return name.empty() ? CString("document") : CString(name);
}

CString ShellFileTypes::GetMimeType() const {
    return "application/x-" + GetBaseName().str();
}

CString ShellFileTypes::GetDataFolder() const {
    return m_dataFolder;
}

CString ShellFileTypes::GetDesktopFilePath() const {
    return m_dataFolder.str() + "/applications/" + GetBaseName().str() + ".desktop";
}

CString ShellFileTypes::GetMimePackagePath() const {
    return m_dataFolder.str() + "/mime/packages/" + GetBaseName().str() + ".xml";
}

std::string ShellFileTypes::QuoteExecArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        // Inside double quotes these four need a backslash, which the string escape below then
        // doubles: a$b becomes "a\\$b" in the file, and a backslash in the path ends up as four.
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
    // The field code is added after the quoting, which would have turned its percent sign into a
    // literal one.
    entry += "Exec=" + QuoteExecArgument(m_executable.str()) + " %f\n";
    // Must equal the name that Register gives the application icons.
    entry += "Icon=" + base + "\n";
    entry += "Terminal=false\n"
             "Categories=Game;\n";
    entry += "MimeType=" + GetMimeType().str() + ";\n";
    return entry;
}

std::string ShellFileTypes::MimePackage() const {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    xml += "  <mime-type type=\"" + GetMimeType().str() + "\">\n";
    xml += "    <comment>" + EscapeXml(m_doc.regFileTypeName.str()) + "</comment>\n";
    // Only the star is added, so the extension has to bring its own dot: .skv gives *.skv. Without
    // an extension the type is declared with no pattern.
    if (!m_doc.filterExt.IsEmpty())
        xml += "    <glob pattern=\"*" + EscapeXml(m_doc.filterExt.str()) + "\"/>\n";
    xml += "  </mime-type>\n"
           "</mime-info>\n";
    return xml;
}

// Returns false if a file could not be written, yet still tries the others. A failing database
// tool only warns and leaves the result alone.
bool ShellFileTypes::Register(const IconSet& appIcons, const IconSet& docIcons,
                              int toolTimeoutMs) const {
    if (m_dataFolder.IsEmpty()) {
        WarnOnStderr(QStringLiteral("no data folder to register the document type in"));
        return false;
    }
    bool complete = true;
    auto write = [&complete](const QString& path, const std::string& content) {
        QString error;
        const WriteOutcome outcome =
            WriteFileIfChanged(path, QByteArray::fromStdString(content), error);
        if (outcome == WriteOutcome::Failed) {
            WarnOnStderr(error);
            complete = false;
        }
        // True only for a real change. An unchanged file does not by itself cause a database run,
        // which keeps repeated registrations cheap.
        return outcome == WriteOutcome::Written;
    };

    const QString folder = Q(m_dataFolder);
    const QString base = Q(GetBaseName());
    // Icon names cannot contain a slash, so application/x-mygame is looked up as
    // application-x-mygame.
    const QString docIcon = Q(GetMimeType()).replace(u'/', u'-');
    // Concatenated rather than formatted: the folder itself may contain "%1".
    auto icon = [&folder](int size, const QString& kind, const QString& name) {
        // Size 48 gives the folder 48x48.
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
    // Skips the tool when the write failed and no earlier package exists. The stale check also
    // repeats a run that did not refresh the cache last time, even though the package is now
    // unchanged.
    if (QFileInfo::exists(package) &&
        (packageWritten || IsStale(folder + QStringLiteral("/mime/mime.cache"), package)))
        RunTool(QStringLiteral("update-mime-database"), folder + QStringLiteral("/mime"),
                toolTimeoutMs);

    // Comes after the package, so the MIME type is declared before the entry that refers to it.
    const QString desktop = Q(GetDesktopFilePath());
    const bool desktopWritten = write(desktop, DesktopEntry());
    if (QFileInfo::exists(desktop) &&
        (desktopWritten ||
         IsStale(folder + QStringLiteral("/applications/mimeinfo.cache"), desktop)))
        RunTool(QStringLiteral("update-desktop-database"), folder + QStringLiteral("/applications"),
                toolTimeoutMs);
    return complete;
}
