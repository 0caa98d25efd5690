// The client's part of the options dialog: the member's own options, the capture and
// audio devices and formats, and the server's address.
#include "Config.h"
#include "FormatSettings.h"
#include "ShowOutcome.h"
#include "TRadioGroup.h"
#include "TfrmOptions.h"
#include "VelmoraForm.h"
#include "VelmoraStrings.h"
#include "ui/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

namespace {
// A frame rate as the member may write it: with '.' as the decimal point, or in the
// notation the dialog shows it in (the locale's decimal separator).
bool ReadFrameRate(const QString& text, double& rate)
{
    if (IsNumber(text))
        return TryStrToFloat(text, rate, QLatin1Char('.'));
    return FormatSettings().DecimalSeparator != u'.' && TryStrToFloat(text, rate);
}
} // namespace

void TfrmOptions::LoadClientOptions()
{
    chkShowTipsAtStartUp->setChecked(m_config.ShowTips);
    chkShowLogPanels->setChecked(m_config.ShowLogPanels);
    chkShowCaptures->setChecked(m_config.ShowCaptures);

    const TCaptureDeviceLists devices = m_links.DeviceLists ? m_links.DeviceLists() : TCaptureDeviceLists {};
    const QString lf = QStringLiteral("\n");
    // The size and subtype lists begin with "default" (index 0): the device's own mode.
    // The capture side counts the stored indexes the same way.
    const QStringList withDefault { Translate(QCoreApplication::translate("TfrmOptions", "default")) };
    FillComboFromList(cboVideoDevices, devices.VideoDevices.join(lf), m_config.VideoDevice);
    FillComboFromList(cboVideoSizes, (withDefault + devices.VideoSizes).join(lf), m_config.VideoSize);
    FillComboFromList(
        cboVideoSubtypes, (withDefault + devices.VideoSubtypes).join(lf), m_config.VideoSubtype);
    edtFrameRate->setText(FloatToStr(m_config.FrameRate));
    rdgPreferredVideoSize->setItemIndex(m_config.PreferredVideoSize);
    chkStretchPreferredVideoSize->setChecked(m_config.StretchPreferredVideoSize);
    chkRenderAudioDevice->setChecked(m_config.RenderAudio);
    chkMuteAudio->setChecked(m_config.MuteAudio);
    FillComboFromList(cboAudioInputs, devices.AudioInputs.join(lf), m_config.AudioInput);
    FillComboFromList(cboAudioDevices, devices.AudioDevices.join(lf), m_config.AudioDevice);
    edtIPAddr->setText(m_config.IPAddr);
    for (QComboBox* combo :
        { cboVideoDevices, cboVideoSizes, cboVideoSubtypes, cboAudioDevices, cboAudioInputs })
        WidenForItems(combo);
    rdgPreferredVideoSizeClick();
}

void TfrmOptions::ConfirmClientOptions()
{
    double frameRate = 0;
    if (!ReadFrameRate(edtFrameRate->text(), frameRate)) {
        Refuse(edtFrameRate->text() + QStringLiteral(" ")
                + Translate(QCoreApplication::translate("TfrmOptions", "is not a valid frame rate.")),
            tabAudioVideo, edtFrameRate);
        return;
    }
    const struct {
        QComboBox* combo;
        const char* message;
    } combos[] = {
        { cboVideoDevices, QT_TRANSLATE_NOOP("TfrmOptions", " is not a valid video device.") },
        { cboVideoSizes, QT_TRANSLATE_NOOP("TfrmOptions", " is not a valid video size.") },
        { cboVideoSubtypes, QT_TRANSLATE_NOOP("TfrmOptions", " is not a valid video subtype.") },
        { cboAudioDevices, QT_TRANSLATE_NOOP("TfrmOptions", " is not a valid audio capture device.") },
        { cboAudioInputs, QT_TRANSLATE_NOOP("TfrmOptions", " is not a valid audio input device.") },
    };
    for (const auto& c : combos) {
        // A machine without such a device has nothing to choose: an empty entry passes
        // and the stored choice stays.
        const bool nothingToChoose = c.combo->count() == 0 && c.combo->currentText().isEmpty();
        if (!nothingToChoose && !ComboEntryValid(c.combo)) {
            Refuse(c.combo->currentText() + Translate(QCoreApplication::translate("TfrmOptions", c.message)),
                tabAudioVideo, c.combo->lineEdit());
            return;
        }
    }
    const bool validHost = m_links.IsValidHostText ? m_links.IsValidHostText(edtIPAddr->text()) : true;
    if (!validHost) {
        Refuse(edtIPAddr->text() + QStringLiteral(" ")
                + Translate(QCoreApplication::translate("TfrmOptions", "is not a valid IP address.")),
            tabNetwork, edtIPAddr);
        return;
    }

    // The item a combo's text names: the selected one when its text is still on show (two
    // devices may share a name), else the first with that text; the stored choice when the
    // list is empty.
    const auto chosen = [](QComboBox* combo, quint16 stored) {
        const QString text = combo->currentText();
        int index = combo->currentIndex();
        if (index < 0 || combo->itemText(index).compare(text, Qt::CaseInsensitive) != 0)
            index = combo->findText(text, Qt::MatchFixedString);
        return index >= 0 ? quint16(index) : stored;
    };
    // A stored choice that no radio button shows stays unless the user picks one.
    const auto radio = [](const TRadioGroup* group, quint16 stored) {
        return group->ItemIndex() >= 0 ? quint16(group->ItemIndex()) : stored;
    };
    m_config.ShowTips = chkShowTipsAtStartUp->isChecked();
    m_config.ShowLogPanels = chkShowLogPanels->isChecked();
    m_config.ShowCaptures = chkShowCaptures->isChecked();
    m_config.FrameRate = frameRate;
    m_config.VideoDevice = chosen(cboVideoDevices, m_config.VideoDevice);
    m_config.VideoSize = chosen(cboVideoSizes, m_config.VideoSize);
    m_config.VideoSubtype = chosen(cboVideoSubtypes, m_config.VideoSubtype);
    m_config.PreferredVideoSize = radio(rdgPreferredVideoSize, m_config.PreferredVideoSize);
    m_config.StretchPreferredVideoSize = chkStretchPreferredVideoSize->isChecked();
    m_config.RenderAudio = chkRenderAudioDevice->isChecked();
    m_config.MuteAudio = chkMuteAudio->isChecked();
    m_config.AudioInput = chosen(cboAudioInputs, m_config.AudioInput);
    m_config.AudioDevice = chosen(cboAudioDevices, m_config.AudioDevice);
    m_config.IPAddr = edtIPAddr->text();
    // A failed write is shown; the dialog closes all the same.
    ShowOutcome(m_config.WriteLocalFile());
    accept();
}

void TfrmOptions::SaveClientPosition()
{
    try {
        SaveFormPosition(this, m_config.IniFileName);
    } catch (const std::exception& e) {
        ui::showMessage(QString::fromUtf8(e.what()));
    }
}
