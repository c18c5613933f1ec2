/*
 * Keeps one service registered through an Avahi entry group. start() makes the group, commits the
 * service and then follows the daemon's state; addAndCommit() does each registration, and
 * onGroupState() picks a new name on a collision and registers again. The callbacks should be set
 * before start(), which can already meet a taken name. The connection must outlive this object, as
 * the group belongs to its client.
 */
#include "net/mdns/MdnsAdvertiser.h"

#include "net/mdns/AvahiConnection.h"

#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

MdnsAdvertiser::MdnsAdvertiser(AvahiConnection& connection, QString name, QString type, int port,
                               QMap<QString, QString> txt)
    : connection_(connection)
    , name_(std::move(name))
    , type_(std::move(type))
    , port_(port)
    , txt_(std::move(txt)) {}

MdnsAdvertiser::~MdnsAdvertiser() {
    // The lambda holds this object without a context object, so Qt would not drop the connection
    // by itself.
    QObject::disconnect(daemonState_);
    if (group_)
        avahi_entry_group_free(group_);
}

void MdnsAdvertiser::start() {
    group_ = avahi_entry_group_new(
        connection_.client(),
        [](AvahiEntryGroup* group, AvahiEntryGroupState state, void* self) {
            onGroupState(group, int(state), self);
        },
        this);
    if (!group_)
        throw MdnsError(connection_.lastError().toStdString());
    addAndCommit();
    daemonState_ = QObject::connect(&connection_, &AvahiConnection::stateChanged, [this] { followDaemon(); });
}

void MdnsAdvertiser::followDaemon() {
    // The reset empties the group, and only an empty group is filled again, so a repeated running
    // state does not add the service twice.
    if (connection_.registering()) {
        avahi_entry_group_reset(group_);
    } else if (connection_.running() && avahi_entry_group_is_empty(group_)) {
        try {
            addAndCommit();
        } catch (const MdnsError& error) {
            if (onFailed)
                onFailed(QString::fromUtf8(error.what()));
        }
    }
}

void MdnsAdvertiser::addAndCommit() {
    AvahiStringList* txt = nullptr;
    for (auto it = txt_.cbegin(); it != txt_.cend(); ++it)
        txt = avahi_string_list_add_pair(txt, it.key().toUtf8().constData(), it.value().toUtf8().constData());
    const int added = avahi_entry_group_add_service_strlst(
        group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), name_.toUtf8().constData(),
        type_.toUtf8().constData(), nullptr, nullptr, quint16(port_), txt);
    // Freed before the result is tested, so that neither the early return nor the throw leaks it.
    avahi_string_list_free(txt);
    if (added == AVAHI_ERR_COLLISION) {
        // Taken locally (another advertiser of this computer): move on at once.
        onGroupState(group_, AVAHI_ENTRY_GROUP_COLLISION, this);
        return;
    }
    if (added < 0)
        throw MdnsError::fromCode(added);
    if (const int committed = avahi_entry_group_commit(group_); committed < 0)
        throw MdnsError::fromCode(committed);
}

void MdnsAdvertiser::onGroupState(AvahiEntryGroup* group, int state, void* self) {
    auto* advertiser = static_cast<MdnsAdvertiser*>(self);
    if (state == AVAHI_ENTRY_GROUP_COLLISION) {
        const QString taken = advertiser->name_;
        char* next = avahi_alternative_service_name(taken.toUtf8().constData());
        advertiser->name_ = QString::fromUtf8(next);
        avahi_free(next);
        if (advertiser->onNameTaken)
            advertiser->onNameTaken(taken, advertiser->name_);
        // The old entries have to go before the service is added under the new name.
        avahi_entry_group_reset(group);
        // An exception must not pass through Avahi's C code, which can be the caller, so a failed
        // retry goes to onFailed. This holds for a collision met inside start() too.
        try {
            advertiser->addAndCommit();
        } catch (const MdnsError& error) {
            if (advertiser->onFailed)
                advertiser->onFailed(QString::fromUtf8(error.what()));
        }
    } else if (state == AVAHI_ENTRY_GROUP_FAILURE) {
        if (advertiser->onFailed)
            advertiser->onFailed(
                QString::fromUtf8(avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group)))));
    }
}
