#pragma once
// TLanguage: a passive component that sits on a form and carries the list of its
// translatable properties ("frmOptions.Caption", "frmOptions.tabGen.Caption", ...: form,
// component and property joined by points). Nothing reads it at run time: the texts the
// programs show pass through Translate instead.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class TLanguage : public QObject {
public:
    // Sender, the component, the property's name, its old value and its new value (in/out).
    using TLanguageNotifyEvent = std::function<void(QObject* Sender, QObject* AComponent,
        const QString& PropertyName, const QString& OldValue, QString& NewValue)>;
    using TNotifyEvent = std::function<void(QObject* Sender)>;

    explicit TLanguage(QObject* owner = nullptr);
    ~TLanguage() override;

    QString LanguageFile;
    TNotifyEvent OnBeforeTranslation;
    TNotifyEvent OnAfterTranslation;
    TLanguageNotifyEvent OnTranslate;

    // The component's own list; writing copies the given lines into it.
    const QStringList& Properties() const { return m_properties; }
    void setProperties(const QStringList& value);

    // Empty until written. A written value that is empty or holds only blanks and control
    // characters becomes ","; any other value is kept as it is, untrimmed.
    const QString& Separator() const { return m_separator; }
    void setSeparator(const QString& value);

private:
    QStringList m_properties;
    QString m_separator;
};
