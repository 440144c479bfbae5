// A development host of the VornForm library: loads VornForm.so from its own folder as
// any host does, lists the class table and shows the artwork of every skin. Not one of
// the installation's programs.
#include "skin/vornformapi.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPluginLoader>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

QLabel* picture(const QString& path, int scale, QWidget* parent)
{
    auto* label = new QLabel(parent);
    const QImage image(path);
    if (image.isNull()) {
        label->setText(QStringLiteral("(none)"));
        return label;
    }
    label->setPixmap(QPixmap::fromImage(image.scaled(image.size() * scale)));
    label->setToolTip(QStringLiteral("%1  %2 x %3").arg(path).arg(image.width()).arg(image.height()));
    return label;
}

QWidget* classTab(vornform::Library& lib)
{
    const QList<vornform::ClassEntry> classes = lib.classes();
    auto* table = new QTableWidget(int(classes.size()), 7);
    table->setHorizontalHeaderLabels({QStringLiteral("Class"), QStringLiteral("ProgID"), QStringLiteral("CLSID"),
                                      QStringLiteral("Default interface"), QStringLiteral("MiscStatus"),
                                      QStringLiteral("Toolbox"), QStringLiteral("Creatable")});
    for (int r = 0; r < classes.size(); ++r) {
        const vornform::ClassEntry& c = classes[r];
        const QStringList cells = {c.name, c.progId, c.clsid.toString(QUuid::WithBraces).toUpper(),
                                   c.iid.toString(QUuid::WithBraces).toUpper(),
                                   c.isControl ? QStringLiteral("0x%1").arg(c.miscStatus, 0, 16) : QString(),
                                   c.toolboxBitmap ? QString::number(c.toolboxBitmap) : QString(),
                                   c.creatable ? QStringLiteral("yes") : QStringLiteral("not yet")};
        for (int k = 0; k < cells.size(); ++k)
            table->setItem(r, k, new QTableWidgetItem(cells[k]));
    }
    table->resizeColumnsToContents();
    table->verticalHeader()->hide();
    return table;
}

QWidget* skinPage(int skin)
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    int row = 0;
    auto add = [&](const QString& caption, const QString& path, int scale) {
        grid->addWidget(new QLabel(caption, page), row, 0, Qt::AlignTop);
        grid->addWidget(picture(path, scale, page), row, 1, Qt::AlignLeft);
        ++row;
    };
    const QString bmp = QStringLiteral(":/vornform/bmp/%1.bmp");
    add(QStringLiteral("CaptionStrip %1").arg(1100 + skin), bmp.arg(1100 + skin), 1);
    add(QStringLiteral("BorderStrip %1").arg(1200 + skin), bmp.arg(1200 + skin), 3);
    add(QStringLiteral("ButtonFaceStrip %1").arg(4000 + skin), bmp.arg(4000 + skin), 3);
    add(QStringLiteral("PressBarFill %1").arg(3000 + skin), bmp.arg(3000 + skin), 3);
    add(QStringLiteral("VerticalThumb %1").arg(5000 + skin), bmp.arg(5000 + skin), 3);
    add(QStringLiteral("HorizontalThumb %1").arg(5100 + skin), bmp.arg(5100 + skin), 3);
    add(QStringLiteral("Check cells"), QStringLiteral(":/vornform/check/%1.bmp").arg(skin), 2);
    add(QStringLiteral("Option cells"), QStringLiteral(":/vornform/option/%1.bmp").arg(skin), 2);
    add(QStringLiteral("MenuPattern %1").arg(skin == 0 ? 100 : skin), bmp.arg(skin == 0 ? 100 : skin), 1);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget* artworkTab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* chooser = new QComboBox(tab);
    for (int s = 0; s < 24; ++s)
        chooser->addItem(QStringLiteral("Skin %1").arg(s));
    layout->addWidget(chooser);
    auto* scroll = new QScrollArea(tab);
    scroll->setWidgetResizable(true);
    scroll->setWidget(skinPage(0));
    layout->addWidget(scroll, 1);
    QObject::connect(chooser, &QComboBox::activated, scroll, [scroll](int skin) { scroll->setWidget(skinPage(skin)); });

    // Pictures shared by every skin.
    auto* shared = new QWidget(tab);
    auto* row = new QHBoxLayout(shared);
    for (int i = 0; i < 8; ++i)
        row->addWidget(picture(QStringLiteral(":/vornform/bmp/%1.bmp").arg(30000 + i), 2, shared));
    for (int i = 0; i < 8; ++i)
        row->addWidget(picture(QStringLiteral(":/vornform/icon/%1.bmp").arg(i), 1, shared));
    for (int i = 0; i < 4; ++i)
        row->addWidget(picture(QStringLiteral(":/vornform/balloon/%1.bmp").arg(i), 2, shared));
    row->addWidget(picture(QStringLiteral(":/vornform/cursor/101.bmp"), 1, shared));
    row->addStretch(1);
    layout->addWidget(shared);
    return tab;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vornform-demo"));
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("VornForm.so"));
    QPluginLoader loader(path);
    auto* lib = qobject_cast<vornform::Library*>(loader.instance());
    if (!lib) {
        QTextStream(stderr) << "vornform-demo: cannot load " << path << ": " << loader.errorString() << "\n";
        return 1;
    }
    QTabWidget window;
    window.setWindowTitle(QStringLiteral("VornForm"));
    window.addTab(classTab(*lib), QStringLiteral("Classes"));
    window.addTab(artworkTab(), QStringLiteral("Artwork"));
    window.resize(1200, 760);
    window.show();
    return app.exec();
}
