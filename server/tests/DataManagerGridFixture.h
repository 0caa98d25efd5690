#pragma once
// The Data Manager shown on its Detail page, with the grid's cell editor driven by mouse
// and keyboard, a second session (the fixture's own) writing the same tables, the boxes
// and request-log lines recorded, and Qt's warnings kept (the item view warns when its
// editor bookkeeping breaks).
#include "DataManagerFixture.h"
#include "FindChild.h"
#include "TestSupport.h"

#include "crash/KestrovaApplication.h"
#include "data/TTable.h"

#include <QLineEdit>
#include <QTest>

namespace datamanagertest {

class DataManagerGrid : public DataManager {
protected:
    enum class Opening { DoubleClick, F2, Typing };

    void SetUp() override
    {
        DataManager::SetUp();
        KestrovaApplication::setExceptionHandler(
            [this](const std::exception& e) { logged << QString::fromUtf8(e.what()); });
        warnings().clear();
        m_previousHandler
            = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
                  if (type != QtDebugMsg && type != QtInfoMsg)
                      warnings() << m;
              });
        for (const char* id : { "E1", "E2", "E3" })
            folder.check->execute("INSERT INTO Employees (EmployeeID, Name, Type) VALUES (?, ?, 1)",
                { id, QStringLiteral("Name of ") + id });
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_previousHandler);
        KestrovaApplication::setExceptionHandler(nullptr);
        DataManager::TearDown();
    }
    static QStringList& warnings()
    {
        static QStringList list;
        return list;
    }
    // The window on the Detail page with the table choice given (0 Audit, 1 Employees).
    TfrmTables& shownOn(int choice) { return shownAt(choice, 0); }
    // Types text key by key into the focused widget, as a person's keys go.
    static void typeKeys(const QString& text)
    {
        for (const QChar c : text) {
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
            QApplication::processEvents();
        }
    }
    // Presses a key on the focused widget.
    static void pressKey(Qt::Key key)
    {
        QTest::keyClick(QApplication::focusWidget(), key);
        QApplication::processEvents();
    }
    TDBGrid* grid() const { return child<TDBGrid>(form, "DBGrid1"); }
    // The grid's cell of a field in the record whose field keyField holds key.
    QModelIndex cell(const QString& keyField, const QString& key, const QString& field)
    {
        TDataSet* ds = grid()->dataSet();
        EXPECT_TRUE(ds->Locate(keyField, key)) << key.toStdString();
        return grid()->model()->index(ds->currentRow(), ds->FieldByName(field)->Index());
    }
    // Opens the cell editor on the cell as a person does: a click makes it current, then a
    // double-click, F2, or typing the first letter of text (which the editor then holds).
    QLineEdit* openEditor(const QModelIndex& index, Opening how, const QString& text = QString())
    {
        TDBGrid* g = grid();
        g->setFocus();
        g->scrollTo(index);
        const QPoint at = g->visualRect(index).center();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
        if (how == Opening::DoubleClick)
            QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
        else if (how == Opening::F2)
            QTest::keyClick(g, Qt::Key_F2);
        else
            QTest::keyClick(g, text.at(0).toLatin1());
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (editor && how != Opening::Typing)
            editor->selectAll();
        return editor;
    }
    // Types text into the open editor (after what opening it typed) and presses Enter.
    void typeAndEnter(QLineEdit* editor, const QString& text, Opening how)
    {
        QTest::keyClicks(editor, how == Opening::Typing ? text.mid(1) : text);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // Opens the editor, types text and presses Enter; false when no editor opened.
    bool editCell(const QModelIndex& index, const QString& text, Opening how = Opening::F2)
    {
        QLineEdit* editor = openEditor(index, how, text);
        if (!editor)
            return false;
        typeAndEnter(editor, text, how);
        return true;
    }
    QString stored(const QString& sql) { return folder.column(sql).value(0); }
    // Waits until the stored value is the one expected.
    bool storedBecomes(const QString& sql, const QString& expected)
    {
        return testsupport::waitFor([&] { return stored(sql) == expected; }, 5000);
    }
    bool boxShown(int count)
    {
        return testsupport::waitFor([&] { return boxes.boxes().size() >= count; }, 5000);
    }
    bool editorWarnings() const
    {
        for (const QString& w : warnings())
            if (w.contains("does not belong to this view"))
                return true;
        return false;
    }

    QStringList logged; // what reached the application's exception handler (the request log)

private:
    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace datamanagertest
