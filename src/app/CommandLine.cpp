/*
 * Turns the argument list into a CommandLine value in one pass from left to right, and supplies
 * the help text. Nothing is acted on here: help, version and errors are only recorded, and it is
 * up to the caller to look at error before relying on the other fields.
 */
#include "app/CommandLine.h"

CommandLine CommandLine::parse(const QStringList &args)
{
    CommandLine cl;
    // The first error ends the loop, and what was read before it stays set: "--headless --foo
    // --help" gives headless true, help false and an error naming "--foo".
    for (int i = 0; i < args.size() && cl.error.isEmpty(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--headless")) {
            cl.headless = true;
        } else if (arg == QLatin1String("--no-terminal-qr")) {
            cl.terminalQr = false;
        } else if (arg == QLatin1String("--no-metrics")) {
            cl.metrics = false;
        } else if (arg == QLatin1String("--supervised")) {
            cl.supervised = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            cl.help = true;
        } else if (arg == QLatin1String("--version")) {
            cl.version = true;
        } else if (arg == QLatin1String("--app-dir")) {
            // The next argument is taken as the folder just as it stands, even if it begins with a
            // dash; ++i then keeps the loop from reading it again as an option.
            if (i + 1 >= args.size() || args.at(i + 1).isEmpty())
                cl.error = QStringLiteral("option --app-dir needs a folder");
            else
                cl.appDir = args.at(++i);
        } else if (arg.startsWith(QLatin1String("--app-dir="))) {
            // 10 is the length of "--app-dir=", so "--app-dir=/srv/x" gives "/srv/x". When the
            // option is repeated, the last folder wins.
            cl.appDir = arg.mid(10);
            if (cl.appDir.isEmpty())
                cl.error = QStringLiteral("option --app-dir needs a folder");
        } else if (arg.startsWith('-')) {
            // This test has to stay behind the known options, as it matches anything that begins
            // with a dash, a lone "-" included.
            cl.error = QStringLiteral("unknown option '%1'").arg(arg);
        } else {
            cl.error = QStringLiteral("unexpected argument '%1'").arg(arg);
        }
    }
    return cl;
}

QString CommandLine::usage(const QString &program)
{
    // arg() replaces every %1 in this text, so a literal percent sign followed by a digit would be
    // read as a place marker.
    return QStringLiteral(
               "Usage: %1 [--headless] [--supervised] [--no-terminal-qr] [--no-metrics]\n"
               "          [--app-dir DIR]\n"
               "\n"
               "WhatsApp HTTP gateway: serves the REST API on the port set in Config.ini\n"
               "(default 2023) and lives in the notification tray.\n"
               "\n"
               "  --app-dir DIR  use DIR as the application folder (Config.ini, logs,\n"
               "                 attachments, browser cache, ...) instead of the\n"
               "                 executable's folder; the shipped content (Imags, www,\n"
               "                 assets, RAdivovAnexos) is copied into it where missing\n"
               "  --headless     run without any window; SIGTERM or SIGINT ends the program;\n"
               "                 each new login QR code is drawn on standard error\n"
               "  --no-terminal-qr  do not draw the login QR code on standard error\n"
               "  --no-metrics   do not count requests and do not serve /metrics\n"
               "  --supervised   a service manager restarts the program: after a WhatsApp\n"
               "                 logout it exits with status 75 instead of restarting\n"
               "                 itself (also when INVOCATION_ID is set, as under systemd)\n"
               "  --help         show this text\n"
               "  --version      show the version\n")
        .arg(program);
}
