#include "automation/SettingsCommands.h"

#include "automation/CommandArguments.h"
#include "core/Container.h"
#include "ui/settings/AboutModel.h"
#include "ui/settings/NetworkLogModel.h"
#include "ui/settings/SettingsScreenModel.h"
#include "ui/settings/WelcomeModel.h"
#include "wiring/ServerProvider.h"
#include "wiring/ShellProviders.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QJsonArray>
#include <QPointer>
#include <stdexcept>

namespace {

// How long a server restart or a reset may take before the command counts as failed.
constexpr std::chrono::seconds actionLimit{30};

template <typename Model> Model& screen() {
    Model* model = Model::registered();
    if (!model)
        throw std::runtime_error("the settings screens are not there yet");
    return *model;
}

// The dialog's field as the user leaves it: the command's text, else what the dialog was filled with.
QString fieldOf(const QJsonObject& command, const QVariantMap& form, QLatin1StringView key) {
    const QJsonValue value = command.value(key);
    return value.isString() ? value.toString() : form.value(key).toString();
}

bool switchOf(const QJsonObject& command, const QVariantMap& form, QLatin1StringView key) {
    const QJsonValue value = command.value(key);
    return value.isBool() ? value.toBool() : form.value(key).toBool();
}

} // namespace

SettingsCommands::SettingsCommands(Container& container)
    : container_(container) {}

bool SettingsCommands::handles(const QString& name) {
    static const QStringList names = {QStringLiteral("settingsScreen"), QStringLiteral("saveNetworkSettings"),
                                      QStringLiteral("resetAllData")};
    return names.contains(name);
}

QCoro::Task<QJsonObject> SettingsCommands::run(QString name, QJsonObject command) {
    if (name == u"settingsScreen")
        co_return settingsScreen();
    if (name == u"saveNetworkSettings")
        co_return co_await saveNetworkSettings(command);
    co_return co_await resetAllData();
}

// The screen's values, the port the server really serves on, whether the welcome tour waits, and the
// version the About tab shows.
QJsonObject SettingsCommands::settingsScreen() const {
    const std::optional<ServerState>& server = container_.read(serverProvider).state();
    return QJsonObject{
        {QStringLiteral("values"), QJsonObject::fromVariantMap(screen<SettingsScreenModel>().values())},
        {QStringLiteral("serverPort"), server ? QJsonValue(server->port) : QJsonValue()},
        {QStringLiteral("welcomePending"), container_.read(welcomeModelProvider).pending()},
        {QStringLiteral("aboutVersion"), container_.read(aboutModelProvider).version()},
    };
}

// As the dialog: opened with the stored values, the given fields typed over them, OK pressed; answers
// once the server and discovery have restarted (at once when nothing changed), with the messages
// the screen showed.
QCoro::Task<QJsonObject> SettingsCommands::saveNetworkSettings(QJsonObject command) {
    SettingsScreenModel& model = screen<SettingsScreenModel>();
    const QVariantMap form = model.networkForm();
    QStringList errors;
    QObject watcher;
    QObject::connect(&model, &SettingsScreenModel::errorRaised, &watcher,
                     [&errors](const QString& text) { errors.append(text); });
    model.saveNetworkSettings(fieldOf(command, form, QLatin1StringView("port")),
                              fieldOf(command, form, QLatin1StringView("multicastGroup")),
                              fieldOf(command, form, QLatin1StringView("scanIpRange")),
                              switchOf(command, form, QLatin1StringView("multicastScan")),
                              switchOf(command, form, QLatin1StringView("mdnsScan")),
                              switchOf(command, form, QLatin1StringView("fullNetScan")));
    const bool restarted = model.restarting();
    const QPointer<SettingsScreenModel> alive(&model);
    while (alive && alive->restarting()) {
        if (!(co_await qCoro(alive.data(), &SettingsScreenModel::restartingChanged, actionLimit)).has_value())
            throw std::runtime_error("the server did not restart in time");
    }
    QJsonObject answer = settingsScreen();
    answer.insert(QStringLiteral("restarted"), restarted);
    answer.insert(QStringLiteral("errors"), QJsonArray::fromStringList(errors));
    co_return answer;
}

// As the info tab's Reset after its confirmation; answers once the data is gone.
QCoro::Task<QJsonObject> SettingsCommands::resetAllData() {
    NetworkLogModel& model = screen<NetworkLogModel>();
    QStringList errors;
    QObject watcher;
    QObject::connect(&model, &NetworkLogModel::errorRaised, &watcher,
                     [&errors](const QString& text) { errors.append(text); });
    bool done = false;
    QObject::connect(&model, &NetworkLogModel::resetDone, &watcher, [&done] { done = true; });
    model.resetAllData();
    const QPointer<NetworkLogModel> alive(&model);
    while (alive && alive->resetting()) {
        if (!(co_await qCoro(alive.data(), &NetworkLogModel::resettingChanged, actionLimit)).has_value())
            throw std::runtime_error("the reset did not end in time");
    }
    // The model tells how the reset ended right after it stops resetting: let it.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return QJsonObject{{QStringLiteral("done"), done},
                          {QStringLiteral("errors"), QJsonArray::fromStringList(errors)}};
}
