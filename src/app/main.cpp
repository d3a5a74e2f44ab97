/*
 * Passes the application's result to endProcess instead of returning it.
 */
#include "app/Application.h"
#include "platform/AudioOutput.h"

int main(int argc, char **argv)
{
    kinora::audio::endProcess(kinora::app::runApplication(argc, argv));
}
