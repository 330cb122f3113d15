#pragma once
// The settings page's section for the broker: its URL, this node's name, the password and CA
// files, the leader to follow, commands and Home Assistant discovery on or off. The front fills
// it with the stored values; what the operator changes comes out as Changed once a field is
// left (or a box clicked), for the front to judge and store; the verdict (or that the change
// applies at the next start) goes back through SetStatus. Its texts are written in the
// window's language by the section itself.

#include <optional>

#include <QString>

#include "storage/TMqttSettings.h"
#include "ui/TGroupBox.h"

class QLabel;
class QLineEdit;
class TGraphicCheckLabel;

class TMqttSettingsBox : public TGroupBox {
    Q_OBJECT

public:
    static constexpr int BoxHeight = 172;

    explicit TMqttSettingsBox(QWidget* _Parent = nullptr);

    // The values as stored (emits nothing).
    void SetSettings(const TMqttSettings& _Settings);
    TMqttSettings Settings() const;
    // Under the fields: an error (refused values, in the log's words) or a note.
    void SetStatus(const QString& _Text, bool _Error);
    // The section's own notes, written in the window's language (again when it changes).
    enum class TMqttNote { mnStored, mnDemo };
    void SetNote(TMqttNote _Note);
    QString Status() const;
    void SetLang(const QString& _Lang);

    QLabel* lblMqttUrl = nullptr;
    QLineEdit* edtMqttUrl = nullptr;
    QLabel* lblMqttNode = nullptr;
    QLineEdit* edtMqttNode = nullptr;
    QLabel* lblMqttPasswordFile = nullptr;
    QLineEdit* edtMqttPasswordFile = nullptr;
    QLabel* lblMqttCaFile = nullptr;
    QLineEdit* edtMqttCaFile = nullptr;
    QLabel* lblMqttFollow = nullptr;
    QLineEdit* edtMqttFollow = nullptr;
    TGraphicCheckLabel* ckMqttCommands = nullptr;
    TGraphicCheckLabel* ckMqttDiscovery = nullptr;
    QLabel* lblMqttStatus = nullptr;

Q_SIGNALS:
    void Changed(const TMqttSettings& _Settings);

private:
    void WriteTexts();
    void EmitIfChanged();

    QString FLang = QStringLiteral("en");
    std::optional<TMqttNote> FNote;
    // What the fields said when last set or told: leaving a field unchanged emits nothing.
    TMqttSettings FShown;
};
