// Qt's own buttons and dialogs speak Spanish once the catalogue is installed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>

#include "pellora/shell/qt_spanish.h"
#include "tests/pellora/qt_app.h"

// Installs the catalogue before building the button box, so the standard buttons take their texts
// with the translation in place; a failed install stops the test with the reason returned.
TEST(QtSpanish, StandardButtonsAreInSpanish) {
    QApplication& app = pellora_test::qt_app();
    const QString why = pellora::install_qt_spanish(app);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Save | QDialogButtonBox::Open);
    // The & marks the shortcut letter, which is not under test.
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove('&'), QStringLiteral("Cancelar"));
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text().remove('&'), QStringLiteral("Guardar"));
    EXPECT_EQ(box.button(QDialogButtonBox::Open)->text().remove('&'), QStringLiteral("Abrir"));
}
