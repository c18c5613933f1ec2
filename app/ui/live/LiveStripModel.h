#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

// One item of the captures strip: item 0 is the live picture, every further one a capture of the
// session as the screen derived it from the artifact and its record.
struct StripTile {
    bool live = false;
    QString artifactId;
    bool video = false;
    QString status; // the record status's value name
    QString statusText;
    // The records tab's thumbnail source of a complete record with its file, else "".
    QString thumbnail;
    QString extension;    // the file's kind as the records tab's placeholder names it
    QString durationText; // "m:ss" of a video with a duration, else ""
    bool isRecording = false;
    QString recordingState; // the recording state's value name
    qint64 recordingElapsedMs = 0;
    bool isPending = false;
    bool isComplete = false;
    double progress = -1; // -1: none
    bool enabled = true;

    // Item 0, the live picture.
    static StripTile liveItem() {
        StripTile tile;
        tile.live = true;
        return tile;
    }

    friend bool operator==(const StripTile&, const StripTile&) = default;
};

// The strip's items for QML; a change touches only the rows that changed.
class LiveStripModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        LiveRole = Qt::UserRole + 1,
        ArtifactIdRole,
        VideoRole,
        StatusRole,
        StatusTextRole,
        ThumbnailRole,
        ExtensionRole,
        DurationTextRole,
        RecordingRole,
        RecordingStateRole,
        ElapsedRole,
        PendingRole,
        CompleteRole,
        ProgressRole,
        EnabledRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<StripTile>& tiles() const { return tiles_; }
    void setTiles(const QList<StripTile>& tiles);

private:
    QList<StripTile> tiles_;
};
