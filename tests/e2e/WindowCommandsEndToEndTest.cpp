// The real program's window worked through the automation channel as its user works it: sized, a tab
// chosen, the brightness and the language switched, pictures of it taken; this computer's live screen
// opened, showing its synthetic camera, and closed again.
#include "e2e/controller/ProgramInstance.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Generous limits that only bound hangs: a sanitizer build of the program on a busy machine.
constexpr int startLimitMs = 60000;
constexpr int mediaLimitMs = 60000;
constexpr std::chrono::milliseconds commandLimit{60000};

QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

class WindowCommandsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        QProcessEnvironment environment;
        // The renderer that grabs the window in software, as the screenshot script runs it.
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        program = std::make_unique<ProgramInstance>(
            ProgramInstance::Options{QStringLiteral(LUMIVIEW_PATH), home.path(), environment, 1});
        ASSERT_TRUE(program->waitReady(std::chrono::milliseconds(startLimitMs)))
            << program->output().toStdString();
    }

    void TearDown() override {
        if (!program)
            return;
        EXPECT_EQ(program->stop(), 0) << program->output().toStdString();
        if (HasFailure())
            std::cerr << program->output().toStdString();
    }

    QJsonObject ask(const QString& command, QJsonObject arguments = {}) {
        arguments.insert(QStringLiteral("command"), command);
        return program->call(arguments, commandLimit);
    }

    // The command's answer; a failed command fails the test.
    QJsonObject run(const QString& command, QJsonObject arguments = {}) {
        const QJsonObject answer = ask(command, arguments);
        EXPECT_EQ(answer.value(u"ok"), QJsonValue(true))
            << command.toStdString() << ": " << compact(answer).toStdString();
        return answer;
    }

    QImage shoot(const QString& name) {
        const QString path = home.filePath(name);
        const QJsonObject answer = run(QStringLiteral("screenshot"), {{QStringLiteral("path"), path}});
        EXPECT_EQ(answer.value(u"path"), path);
        return QImage(path);
    }

    QTemporaryDir home;
    std::unique_ptr<ProgramInstance> program;
};

TEST_F(WindowCommandsEndToEnd, TheWindowIsSizedSwitchedAndPhotographed) {
    // A first start shows the welcome tour over the shell; its last button ends it.
    EXPECT_EQ(run(QStringLiteral("finishWelcome")).value(u"done"), true);
    EXPECT_EQ(
        run(QStringLiteral("windowSize"), {{QStringLiteral("width"), 699}, {QStringLiteral("height"), 800}})
            .value(u"width")
            .toInt(),
        699);
    EXPECT_EQ(run(QStringLiteral("openTab"), {{QStringLiteral("index"), 2}}).value(u"tab").toInt(), 2);
    // Below 700 px the tabs' buttons stand in the bottom bar, inside the window; the side panel's are
    // hidden in the closed drawer, and a name that nothing bears shows nowhere.
    const QJsonObject bottom =
        run(QStringLiteral("itemPosition"), {{QStringLiteral("objectName"), "bottom_2"}});
    EXPECT_EQ(bottom.value(u"shown"), true) << compact(bottom).toStdString();
    EXPECT_GT(bottom.value(u"y").toInt(), 400);
    EXPECT_LT(bottom.value(u"y").toInt(), 800);
    EXPECT_GT(bottom.value(u"x").toInt(), 0);
    EXPECT_LT(bottom.value(u"x").toInt(), 699);
    EXPECT_EQ(bottom.value(u"enabled"), true);
    for (const char* hidden : {"navigation_2", "noSuchItem"})
        EXPECT_EQ(
            run(QStringLiteral("itemPosition"), {{QStringLiteral("objectName"), hidden}}).value(u"shown"),
            false)
            << hidden;
    EXPECT_EQ(
        run(QStringLiteral("setTheme"), {{QStringLiteral("mode"), QStringLiteral("light")}}).value(u"theme"),
        QStringLiteral("light"));
    // The theme's change is animated; pictures are taken once it has ended.
    waitUntil([] { return false; }, 1500);
    const QImage light = shoot(QStringLiteral("devices-light.png"));
    ASSERT_FALSE(light.isNull());
    EXPECT_EQ(light.size(), QSize(699, 800));

    EXPECT_EQ(
        run(QStringLiteral("windowSize"), {{QStringLiteral("width"), 700}, {QStringLiteral("height"), 640}})
            .value(u"height")
            .toInt(),
        640);
    EXPECT_EQ(
        run(QStringLiteral("setTheme"), {{QStringLiteral("mode"), QStringLiteral("dark")}}).value(u"theme"),
        QStringLiteral("dark"));
    EXPECT_EQ(run(QStringLiteral("setLanguage"), {{QStringLiteral("tag"), QStringLiteral("ar")}})
                  .value(u"language"),
              QStringLiteral("ar"));
    waitUntil([] { return false; }, 1500);
    const QImage dark = shoot(QStringLiteral("devices-dark.png"));
    ASSERT_FALSE(dark.isNull());
    EXPECT_EQ(dark.size(), QSize(700, 640));
    // The dark window is darker than the light one, corner to corner.
    const auto lightness = [](const QImage& image) {
        return image.pixelColor(image.width() / 2, 2).lightness();
    };
    EXPECT_LT(lightness(dark), lightness(light));

    EXPECT_EQ(run(QStringLiteral("recordsView"), {{QStringLiteral("grid"), false}}).value(u"grid"), false);
    EXPECT_EQ(run(QStringLiteral("recordsView"), {{QStringLiteral("grid"), true}}).value(u"grid"), true);
}

// Switching the language remade the navigation rows inside the drawer; resizing the window then
// resized the drawer's layout over rows already gone.
TEST_F(WindowCommandsEndToEnd, TheWindowResizesAfterTheLanguageAndThemeSwitch) {
    EXPECT_EQ(run(QStringLiteral("finishWelcome")).value(u"done"), true);
    for (const char* tag : {"ar", "en", "ar"}) {
        SCOPED_TRACE(tag);
        run(QStringLiteral("setLanguage"), {{QStringLiteral("tag"), QString::fromLatin1(tag)}});
        for (const char* mode : {"dark", "light", "dark"}) {
            for (const int width : {699, 700, 420, 1200, 699}) {
                // A crashed program answers nothing more: the first failure ends the test.
                ASSERT_EQ(run(QStringLiteral("windowSize"),
                              {{QStringLiteral("width"), width}, {QStringLiteral("height"), 800}})
                              .value(u"width"),
                          width);
                ASSERT_EQ(
                    run(QStringLiteral("setTheme"), {{QStringLiteral("mode"), QString::fromLatin1(mode)}})
                        .value(u"theme"),
                    QString::fromLatin1(mode));
                ASSERT_EQ(
                    run(QStringLiteral("openTab"), {{QStringLiteral("index"), width % 3}}).value(u"tab"),
                    width % 3);
            }
        }
    }
    EXPECT_FALSE(shoot(QStringLiteral("after-switches.png")).isNull());
}

TEST_F(WindowCommandsEndToEnd, TheLocalLiveScreenOpensShowsItsCameraAndCloses) {
    ASSERT_EQ(run(QStringLiteral("openLocalLive")).value(u"opened"), true);
    const QJsonObject local{{QStringLiteral("screen"), QStringLiteral("local")}};
    QJsonObject state;
    ASSERT_TRUE(waitUntil(
        [&] {
            state = run(QStringLiteral("liveState"), local);
            return state.value(u"preview").toObject().value(u"kind").toString() == u"live";
        },
        mediaLimitMs))
        << compact(state).toStdString();
    EXPECT_EQ(state.value(u"open"), true);
    EXPECT_EQ(run(QStringLiteral("closePage")).value(u"closed"), true);
    EXPECT_EQ(run(QStringLiteral("liveState"), local).value(u"open"), false);
    // Nothing is open any more.
    EXPECT_EQ(run(QStringLiteral("closePage")).value(u"closed"), false);
}

TEST_F(WindowCommandsEndToEnd, MalformedArgumentsAreRefused) {
    const std::pair<const char*, QJsonObject> refused[] = {
        {"screenshot", {{QStringLiteral("path"), QStringLiteral("relative.png")}}},
        {"screenshot", {{QStringLiteral("path"), QStringLiteral("/no/such/folder/shot.png")}}},
        {"windowSize", {{QStringLiteral("width"), 0}, {QStringLiteral("height"), 800}}},
        {"windowSize", {{QStringLiteral("width"), 700}, {QStringLiteral("height"), 100000}}},
        {"openTab", {{QStringLiteral("index"), 5}}},
        {"setTheme", {{QStringLiteral("mode"), QStringLiteral("purple")}}},
        {"setLanguage", {{QStringLiteral("tag"), QStringLiteral("xx-nowhere")}}},
        {"openDevice", {{QStringLiteral("fingerprint"), QStringLiteral("no-such-device")}}},
        {"recordsView", {}},
        {"liveState", {{QStringLiteral("screen"), QStringLiteral("elsewhere")}}},
        {"itemPosition", {}},
    };
    for (const auto& [command, arguments] : refused) {
        const QJsonObject answer = ask(QString::fromLatin1(command), arguments);
        EXPECT_EQ(answer.value(u"ok"), false) << command << " " << compact(arguments).toStdString();
        EXPECT_FALSE(answer.value(u"error").toString().isEmpty()) << command;
    }
}

} // namespace
