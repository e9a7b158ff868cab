// SPDX-License-Identifier: MIT
// The next start shows what the user changed and, for everything else, what
// the cutter family's configuration says now: only changed values are stored.
#include <QComboBox>
#include <QLineEdit>

#include "ui/panels/connection_panel.h"
#include "ui/panels/sidebar_panel.h"
#include "window_test_util.h"

namespace {

using cut_ui::ConnectionPanel;

class StoredSettingsTest : public window_test::WindowTest {
protected:
    QLineEdit* Edit(int id) const {
        return qobject_cast<QLineEdit*>(window_->Sidebar()->Connection()->Control(id));
    }
    std::optional<std::string> StoredText(const char* name) const {
        return cut_core::ReadSettingString(*store_, cut_core::GetSettingsRoot() + "\\Connection", name);
    }

    void UseFamilyHost(const std::string& host) {
        std::string text = window_test::PluginConfigText("brevan");
        const std::string from = "\"ipHost\": \"127.0.0.1\"";
        text.replace(text.find(from), from.size(), "\"ipHost\": \"" + host + "\"");
        Write("plugin_config.json", text);
    }
};

TEST_F(StoredSettingsTest, ChangingOnlyThePortKeepsTheFamilysHostOnTheNextStart) {
    Open(LoadJob(window_test::JobText("Stored")));
    ConnectionPanel* connection = window_->Sidebar()->Connection();
    qobject_cast<QComboBox*>(connection->Control(ConnectionPanel::kPortTypeList))->setCurrentIndex(2);
    EXPECT_EQ(Edit(ConnectionPanel::kHostEdit)->text().toStdString(), "127.0.0.1");
    Edit(ConnectionPanel::kPortEdit)->setText("9300");
    connection->SaveConnectionSettings();
    window_.reset();  // closed

    Open(LoadJob(window_test::JobText("Stored")));
    EXPECT_EQ(Edit(ConnectionPanel::kHostEdit)->text().toStdString(), "127.0.0.1");
    EXPECT_EQ(Edit(ConnectionPanel::kPortEdit)->text().toStdString(), "9300");
    EXPECT_EQ(window_->Sidebar()->GetConnectionSettings().tcpHost, "127.0.0.1");
    window_.reset();
    EXPECT_FALSE(StoredText("TcpHost")) << "a host the user never changed is not pinned";

    // The family's host changes (a new profile): the next start follows it,
    // and the user's port stays.
    UseFamilyHost("127.0.0.2");
    Open(LoadJob(window_test::JobText("Stored")));
    EXPECT_EQ(Edit(ConnectionPanel::kHostEdit)->text().toStdString(), "127.0.0.2");
    EXPECT_EQ(Edit(ConnectionPanel::kPortEdit)->text().toStdString(), "9300");

    // A host the user typed is theirs from then on.
    Edit(ConnectionPanel::kHostEdit)->setText("127.0.0.3");
    window_->Sidebar()->SaveConnectionSettings();
    UseFamilyHost("127.0.0.1");
    Open(LoadJob(window_test::JobText("Stored")));
    EXPECT_EQ(Edit(ConnectionPanel::kHostEdit)->text().toStdString(), "127.0.0.3");
    EXPECT_EQ(StoredText("TcpHost"), "127.0.0.3");
}

}  // namespace
