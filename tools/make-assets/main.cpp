// taq-make-assets RESOURCES_DIR: draws every picture of the program folder into RESOURCES_DIR
// (Images/, Images/Icons/, Smiles/Vuvazev/). The sounds are made by scripts/make-assets.
#include "uMakers.h"

#include <cstdio>
#include <QGuiApplication>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: taq-make-assets RESOURCES_DIR\n");
        return 2;
    }
    const QString root = args[1];
    MakeIcons(root);
    MakePictures(root);
    MakeSmileys(root);
    return 0;
}
