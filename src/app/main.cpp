#include "app/Application.h"

int main(int argc, char **argv)
{
    return kinora::app::runApplication(argc, argv);
}
