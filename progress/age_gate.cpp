// Building the age gate, keeping its day picker consistent and storing the accepted birth date.
#include "progress/age_gate.h"

#include "progress/birth_date.h"
#include "progress/profile_service.h"
#include "ui/accessible.h"
#include "ui/app_host.h"
#include "ui/focus.h"
#include "ui/grid_picker.h"
#include "ui/ui_font.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int MAX_AGE = 120;

// The lists open as grids on the overlay, every entry in sight: days as a week of seven columns,
// months three by four, years ten to a row, so an adult's year is a glance down, not a long scroll
// past the children's.
QComboBox *picker(const QString &caption, const QString &description, int columns, QSize cell,
                  QWidget *overlay) {
    auto *box = new grid_picker(caption, columns, cell, overlay);
    box->setAccessibleDescription(description);
    box->setFont(ui_font::sized(20));
    box->setMinimumSize(170, 58);
    return box;
}

} // namespace

age_gate::age_gate(app_host &app, profile_service *service)
    : panel(make_style(QColor::fromRgbF(0.025f, 0.04f, 0.05f, 0.94f), 0)), app_(app), service_(service) {
    build();
}

age_gate *age_gate::open(const app_host &app) {
    return qobject_cast<age_gate *>(app.age_overlay.data());
}

age_gate *age_gate::show_age_gate(app_host &app, profile_service *service) {
    app.age_required = true;
    app.set_town_locked(true);
    if (age_gate *old = open(app)) {
        old->hide();
        old->deleteLater();
    }
    auto *gate = new age_gate(app, service);
    app.fixed(gate, QPointF(0, 0), QSizeF(1600, 900));
    gate->fit_card();
    gate->raise();
    app.age_overlay = gate;
    gate->birth_day->setFocus(Qt::OtherFocusReason);
    return gate;
}

void age_gate::build() {
    setContentsMargins(0, 0, 0, 0);
    auto *card = new panel(make_style(QColor(0xff, 0xfa, 0xf0), 16, QColor(0xe2, 0xda, 0xc9)), this);
    card->setGeometry(460, 180, 680, 540);
    card->setContentsMargins(52, 44, 52, 36);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(15);

    column->addWidget(app_.label(app_.t("Kelvano'e hoş geldin", "Welcome to Kelvano"), 29));
    column->addWidget(app_.label(app_.t("Doğum tarihiniz", "Your date of birth"), 26));
    column->addWidget(app_.paragraph(
        app_.t("Gün, ay ve yıl seç. Doğum tarihin hesabına kaydedilir; yaşın otomatik hesaplanır. Diğer "
               "oyuncular doğum tarihini göremez.",
               "Choose day, month and year. Your date of birth is saved to your account and your age is "
               "calculated automatically. Other players cannot see your birth date."),
        20));

    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    const QString how = app_.t("Enter veya boşluk seçenekleri açar; yazarak birine atlanır",
                               "Enter or Space opens the choices; typing jumps to one");
    birth_day = picker(app_.t("Gün", "Day"), how, 7, QSize(64, 46), this);
    for (int d = 1; d <= 31; ++d)
        birth_day->addItem(QString::number(d), d);
    birth_month = picker(app_.t("Ay", "Month"), how, 3, QSize(150, 46), this);
    static const char *const months_tr[] = {"Ocak",   "Şubat",   "Mart",  "Nisan", "Mayıs", "Haziran",
                                            "Temmuz", "Ağustos", "Eylül", "Ekim",  "Kasım", "Aralık"};
    static const char *const months_en[] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};
    for (int m = 1; m <= 12; ++m)
        birth_month->addItem(app_.t(QString::fromUtf8(months_tr[m - 1]), QString::fromUtf8(months_en[m - 1])),
                             m);
    birth_year = picker(app_.t("Yıl", "Year"), how, 10, QSize(100, 42), this);
    const int current_year = today().left(4).toInt();
    for (int y = current_year; y >= current_year - MAX_AGE; --y)
        birth_year->addItem(QString::number(y), y);
    for (QComboBox *box : {birth_day, birth_month, birth_year})
        row->addWidget(box);
    column->addLayout(row);
    connect(birth_month, &QComboBox::currentIndexChanged, this, [this] { update_birth_days(); });
    connect(birth_year, &QComboBox::currentIndexChanged, this, [this] { update_birth_days(); });

    age_feedback = app_.paragraph(QString(), 18, ANSWER_ERROR);
    column->addWidget(age_feedback);
    save_button = app_.button(
        app_.t("Kaydet ve devam et", "Save and continue"), [this] { save(); }, true);
    focus::enter_presses(save_button);
    column->addWidget(save_button);
    column->addWidget(app_.paragraph(
        app_.t("18 yaşını doldurduğunda yetişkin mahallesine girişin otomatik açılır. Gençler ortamına "
               "yalnız onaylı yetişkin öğretmenler girebilir. Hatalı doğum tarihini düzeltmek için "
               "yönetimle iletişime geçilir.",
               "Adult neighborhoods become available on your 18th birthday. Only approved adult teachers can "
               "enter youth spaces. Contact management to correct a birth date."),
        17, MUTED));
    column->addStretch(1);

    card_ = card;
}

void age_gate::fit_card() {
    // Larger text widens the card and then lets it grow taller, centred, so nothing is cut off.
    // Run once the gate is on the themed root, where the buttons have their font.
    if (!card_) return;
    card_->ensurePolished();
    const int width = std::min(1520, int(680 * std::max(1.0, ui_font::scale())));
    const int wanted = card_->hasHeightForWidth() ? card_->heightForWidth(width) : card_->sizeHint().height();
    const int height = std::clamp(wanted, 540, 880);
    card_->setGeometry((1600 - width) / 2, std::min(180, (900 - height) / 2), width, height);
}

bool age_gate::focusNextPrevChild(bool next) {
    // Tab stays on the gate: nothing behind the overlay can be reached until it closes.
    const QList<QWidget *> chain = {birth_day, birth_month, birth_year, save_button};
    QWidget *now = focusWidget();
    qsizetype at = chain.indexOf(now);
    if (at < 0) at = next ? chain.size() - 1 : 0;
    const qsizetype to = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

int age_gate::chosen(const QComboBox *picker) {
    return picker->currentData().toInt();
}

QString age_gate::today() const {
    if (service_) {
        const QString served = service_->cloud_profile().value(QStringLiteral("date_today")).toString();
        // Only a real date: a garbled answer must not shift the year list or the age.
        if (birth_date::valid(served)) return served;
    }
    return birth_date::today_local();
}

void age_gate::update_birth_days() {
    const int month = chosen(birth_month);
    const int year = chosen(birth_year);
    // Without a year, a leap year keeps 29 February open.
    const int length = month == 0 ? 31 : birth_date::days_in_month(year == 0 ? 2000 : year, month);
    auto *model = qobject_cast<QStandardItemModel *>(birth_day->model());
    for (int d = 1; d <= 31; ++d)
        if (QStandardItem *item = model->item(d)) item->setEnabled(d <= length);
    if (chosen(birth_day) > length) birth_day->setCurrentIndex(0);
}

void age_gate::save() {
    const int day = chosen(birth_day), month = chosen(birth_month), year = chosen(birth_year);
    if (day == 0 || month == 0 || year == 0) {
        age_feedback->setText(app_.t("Lütfen gün, ay ve yılı seç.", "Please choose day, month and year."));
        accessible::announce(age_feedback);
        return;
    }
    submit_birth_date(QStringLiteral("%1-%2-%3")
                          .arg(year, 4, 10, QLatin1Char('0'))
                          .arg(month, 2, 10, QLatin1Char('0'))
                          .arg(day, 2, 10, QLatin1Char('0')));
}

QCoro::Task<> age_gate::submit_birth_date(QString date) {
    if (!app_.age_required || birth_saving) co_return;
    const QString today_date = today();
    const int years = birth_date::age(date, today_date);
    // The string comparison orders dates in time; an age of 0 (born this past year) is fine.
    if (!birth_date::valid(date) || date > today_date || years < 0 || years > MAX_AGE) {
        age_feedback->setText(
            app_.t("Lütfen geçerli bir doğum tarihi seç.", "Please choose a valid date of birth."));
        accessible::announce(age_feedback);
        co_return;
    }
    birth_saving = true;
    if (service_ && service_->signed_in()) {
        QPointer<age_gate> self(this);
        app_host &app = app_;
        profile_service *service = service_;
        const ::profile *asked_for = app.profile.get();
        QJsonObject body;
        body.insert(QStringLiteral("birth_date"), date);
        const QJsonObject answer = co_await service->profile_save(body);
        // The gate may have been taken down, or another account's profile loaded, meanwhile.
        if (!self || app.profile.get() != asked_for) co_return;
        birth_saving = false;
        if (!answer.value(QStringLiteral("ok")).toBool()) {
            age_feedback->setText(
                app.t("Doğum tarihi kaydedilemedi. Bilgilerini ve bağlantını kontrol et.",
                      "Date of birth could not be saved. Check your details and connection."));
            accessible::announce(age_feedback);
            co_return;
        }
        const QJsonObject cloud = answer.value(QStringLiteral("profile")).toObject();
        // The service's own computation wins; an answer without one keeps the local age.
        app.profile->declared_age = cloud.value(QStringLiteral("age")).toInt(years);
        service->set_cloud_profile(cloud);
    } else {
        app_.profile->declared_age = years;
        birth_saving = false;
    }
    finish(date);
}

void age_gate::finish(const QString &date) {
    app_host &app = app_;
    app.profile->birth_date = date;
    app.persist(); // a failed save is told by the root; the gate closes all the same
    app.age_required = false;
    if (app.age_overlay == this) app.age_overlay = nullptr;
    // Out of the interface layer first: the next screen may rebuild the layer while this gate's
    // button is still delivering its click.
    hide();
    setParent(nullptr);
    deleteLater();
    const bool has_avatar = service_ && service_->online() &&
                            service_->cloud_profile().value(QStringLiteral("has_avatar")).toBool();
    if (has_avatar)
        app.show_tab(QStringLiteral("lobby"));
    else
        app.show_avatar_picker(false);
}

void age_gate::submit_age_text(app_host &app, const QString &text) {
    if (!app.qa_mode) return;
    bool ok = false;
    const int age = text.trimmed().toInt(&ok);
    if (!ok || age < 1 || age > MAX_AGE) {
        if (age_gate *gate = open(app)) {
            gate->age_feedback->setText(
                app.t("Lütfen 1–120 arasında bir yaş yaz.", "Please enter an age from 1 to 120."));
            accessible::announce(gate->age_feedback);
        }
        return;
    }
    submit_age(app, age);
}

void age_gate::submit_age(app_host &app, int age) {
    age_gate *gate = open(app);
    if (!app.qa_mode || !app.age_required || !gate || age < 1 || age > MAX_AGE) return;
    const int year = birth_date::today_local().left(4).toInt() - age;
    gate->submit_birth_date(QStringLiteral("%1-01-01").arg(year, 4, 10, QLatin1Char('0')));
}
