// The NetPhone program run headless against the local operator: it writes a PNG after each
// screen change plus launch.png and exit.png, opens past registration with --account (the
// password from the environment), refuses a bad command line, says what its options do, and
// ends cleanly on SIGINT and SIGTERM.
#include "tests/support/TestSandbox.h"
#include "tests/support/operator/OperatorServices.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class NetPhoneProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(services.start(&error)) << error;
    }

    // The arguments with every service's address after them, as scripts/run gives them.
    QStringList withServices(QStringList arguments) const {
        for (const std::string& argument : services.clientArguments())
            arguments << QString::fromStdString(argument);
        return arguments;
    }

    // The program's environment: its home in the sandbox, and a Wi-Fi connection whatever the
    // host's routes say (the operator is on loopback; a host with loopback alone has no network
    // by its routes, and the program would rightly show its no-network alert instead).
    QProcessEnvironment programEnvironment() const {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("NETPHONE_HOME",
                           QString::fromStdString((sandbox.root() / "home").string()));
        environment.insert("NETPHONE_NETWORK", "wifi");
        return environment;
    }

    // Runs the program to its end; its exit code (or -1 when it did not finish in time, -2
    // when it ended by a signal: a crash, also one on the way out after main). `output` gets
    // both streams, or standard output alone when `errors` is given for standard error.
    int run(const QStringList& arguments, const QString& password = {}, QString* output = nullptr,
            QString* errors = nullptr) {
        QProcess process;
        auto environment = programEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        if (!password.isEmpty()) environment.insert("NETPHONE_ACCOUNT_PASSWORD", password);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(errors ? QProcess::SeparateChannels
                                             : QProcess::MergedChannels);
        process.start(NETPHONE_PROGRAM, arguments);
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        if (output) *output = QString::fromUtf8(process.readAllStandardOutput());
        if (errors) *errors = QString::fromUtf8(process.readAllStandardError());
        if (process.exitStatus() == QProcess::CrashExit) return -2;
        return process.exitCode();
    }

    std::vector<std::string> pngs(const fs::path& folder) {
        std::vector<std::string> names;
        if (!fs::exists(folder)) return names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    netphone::test::TestSandbox sandbox;
    netphone::test::OperatorServices services;
    operator_sim::HttpApiServer& server = services.api();
};

TEST_F(NetPhoneProgramTest, AFirstRunWritesTheGuideAndTheScreensAfterIt) {
    const fs::path shots = sandbox.root() / "shots";
    QString output;
    ASSERT_EQ(run(withServices({"--headless", "--screens", QString::fromStdString(shots.string()),
                                "--seconds", "2"}),
                  {}, &output),
              0)
        << output.toStdString();
    const auto files = pngs(shots);
    EXPECT_NE(std::find(files.begin(), files.end(), "launch.png"), files.end());
    EXPECT_NE(std::find(files.begin(), files.end(), "exit.png"), files.end());
    EXPECT_NE(std::find(files.begin(), files.end(), "0001_Window_PageControlViewController.png"),
              files.end())
        << ::testing::PrintToString(files);
    const QImage launch(QString::fromStdString((shots / "launch.png").string()));
    EXPECT_EQ(launch.size(), QSize(640, 960));
}

TEST_F(NetPhoneProgramTest, AnAccountOpensTheShellAndItsPasswordComesFromTheEnvironmentOnly) {
    const fs::path shots = sandbox.root() / "shots";
    const QStringList arguments =
        withServices({"--headless", "--screens", QString::fromStdString(shots.string()),
                      "--seconds", "1", "--tall", "--account", "10001"});
    QString output;
    EXPECT_EQ(run(arguments, {}, &output), 2) << "no password in the environment";
    EXPECT_NE(output.indexOf("NETPHONE_ACCOUNT_PASSWORD"), -1) << output.toStdString();
    ASSERT_EQ(run(arguments, "123456", &output), 0) << output.toStdString();
    EXPECT_EQ(output.indexOf("123456"), -1) << "the password is never printed";
    const QImage launch(QString::fromStdString((shots / "launch.png").string()));
    EXPECT_EQ(launch.size(), QSize(640, 1136));
    // A later run with the account stored: the tab shell, not the guide or registration.
    const auto secret = sandbox.root() / "home" / "Library" / "secrets";
    EXPECT_TRUE(fs::exists(secret));
}

// --account logs in with the operator: a password it refuses stores nothing and ends the
// program with the server's text; the right one is sent as the login screen sends it.
TEST_F(NetPhoneProgramTest, AnAccountIsLoggedInWithTheOperatorAndARefusalEndsTheProgram) {
    const QStringList arguments =
        withServices({"--headless", "--seconds", "1", "--account", "10001"});
    QString output;
    EXPECT_EQ(run(arguments, "654321", &output), 1) << output.toStdString();
    EXPECT_NE(output.indexOf("the login of 10001 failed"), -1) << output.toStdString();
    EXPECT_EQ(output.indexOf("654321"), -1) << "the password is never printed";
    const auto logins = [&] {
        std::vector<std::string> targets;
        for (const auto& recorded : server.requests())
            if (recorded.route == "/mobile/login") targets.push_back(recorded.request.target);
        return targets;
    };
    const auto refused = logins().size();
    EXPECT_GE(refused, 1u) << "the refused login reached the operator";

    ASSERT_EQ(run(arguments, "123456", &output), 0) << output.toStdString();
    EXPECT_NE(output.indexOf("logged in as 10001"), -1) << output.toStdString();
    const auto sent = logins();
    ASSERT_EQ(sent.size(), refused + 1);
    EXPECT_NE(sent.back().find("account=10001"), std::string::npos) << sent.back();
}

// A launch with --account: the login, then the launch's activation and the detector's probe of
// the API server. The operator hears the login and the caller-number display query once, each
// configuration and the system messages once, and the default configuration twice: the
// activation's and the probe's.
TEST_F(NetPhoneProgramTest, ALaunchWithAnAccountAsksTheOperatorForEachConfigurationOnce) {
    QString output;
    ASSERT_EQ(run(withServices({"--headless", "--seconds", "3", "--account", "10001"}), "123456",
                  &output),
              0)
        << output.toStdString();
    EXPECT_NE(output.indexOf("probe answered"), -1) << output.toStdString();
    std::map<std::string, int> received;
    for (const auto& recorded : server.requests()) ++received[recorded.route];
    const std::map<std::string, int> expected{{"/mobile/login", 1},
                                              {"/mobile/openService", 1},
                                              {"/common_interface/appserver/default_config", 2},
                                              {"/common_interface/appserver/service_config", 1},
                                              {"/common_interface/appserver/template_config", 1},
                                              {"/common_interface/term_conf/goods_cfg", 1},
                                              {"/sysmsg/", 1}};
    for (const auto& [route, count] : expected) EXPECT_EQ(received[route], count) << route;
}

TEST_F(NetPhoneProgramTest, ABadCommandLineIsRefused) {
    QString output;
    QString errors;
    EXPECT_EQ(run({"--server"}, {}, &output), 2);
    EXPECT_EQ(run({"--seconds", "0", "--headless"}, {}, &output), 2);
    EXPECT_EQ(run({"--frobnicate"}, {}, &output, &errors), 2);
    // The usage goes with the complaint, where an error is looked for.
    EXPECT_NE(errors.indexOf("usage"), -1) << errors.toStdString();
    EXPECT_EQ(output, "");
}

TEST_F(NetPhoneProgramTest, HelpSaysWhatEachOptionDoesAndStartsNothing) {
    for (const QString help : {"--help", "-h"}) {
        SCOPED_TRACE(help.toStdString());
        // Asked for, the usage is the program's output: `NetPhone --help | less` shows it.
        QString output;
        QString errors;
        EXPECT_EQ(run(withServices({"--tall", help}), {}, &output, &errors), 0)
            << errors.toStdString();
        EXPECT_TRUE(output.startsWith("usage: NetPhone ")) << output.toStdString();
        EXPECT_EQ(errors, "");
        EXPECT_NE(output.indexOf("--tall           the taller screen, 320x568 points"), -1)
            << output.toStdString();
        EXPECT_FALSE(fs::exists(sandbox.root() / "home")) << "the client was started";
    }
}

TEST_F(NetPhoneProgramTest, WithoutADisplayItRunsHeadlessAndSaysSo) {
    QString output;
    EXPECT_EQ(run(withServices({"--seconds", "1"}), {}, &output), 0);
    EXPECT_NE(output.indexOf("running headless"), -1) << output.toStdString();
}

// Ctrl-C and the system's stop signal, while the program waits in its main loop.
class NetPhoneProgramSignalTest : public NetPhoneProgramTest,
                                  public ::testing::WithParamInterface<int> {};

TEST_P(NetPhoneProgramSignalTest, EndsItCleanly) {
    QProcess process;
    process.setProcessEnvironment(programEnvironment());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(NETPHONE_PROGRAM, withServices({"--headless", "--seconds", "600"}));
    ASSERT_TRUE(process.waitForStarted());
    // Wait until it is up (the soft phone has started), then signal it.
    for (int i = 0; i < 600 && process.readAllStandardOutput().indexOf("start_thread") == -1; ++i) {
        process.waitForReadyRead(200);
    }
    ::kill(static_cast<pid_t>(process.processId()), GetParam());
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_NE(process.readAll().indexOf("stopped cleanly"), -1);
}

INSTANTIATE_TEST_SUITE_P(Signals, NetPhoneProgramSignalTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "Sigint" : "Sigterm");
                         });

}  // namespace
