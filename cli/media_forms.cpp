/*
 * Ties each media code of -w to its word count, its texts and the engine call that serves it.
 * run_write looks a form up by code, checks the word count and then calls the form's function.
 */
#include "cli/media_forms.h"

#include "engine/constants.h"
#include "engine/operations.h"

namespace qv20 {

MediaForm ddr_media_form() {
    // The count includes the media word: DDR IMAGE LENGTH makes 3, so words[1] and words[2] exist.
    // Raise it together with the highest index the lambda reads.
    return {DEV_DDR, 3, "DDR", "DDR IMAGE LENGTH",
            [](const std::vector<std::string>& words, int option, const Station& station) {
                do_ddr_test(DEV_DDR, DDR_START_ADDRESS, words[1], words[2], option, station);
            }};
}

MediaForm sdh_media_form() {
    return {DEV_SDH, 4, "SDH", "SDH SPEED PJ_DSL PJ_DSH",
            [](const std::vector<std::string>& words, int option, const Station& station) {
                do_sdh_test(DEV_SDH, words[1], words[2], words[3], option, station);
            }};
}

MediaForm spi_media_form() {
    return {DEV_SPI, 2, "SPI", "SPI SPEED",
            [](const std::vector<std::string>& words, int option, const Station& station) {
                do_spi_test(DEV_SPI, words[1], option, station);
            }};
}

MediaForm usbd_media_form() {
    return {DEV_USBD, 2, "Wendrel", "USBD IMAGE",
            [](const std::vector<std::string>& words, int option, const Station& station) {
                do_wendrel(DEV_USBD, DDR_START_ADDRESS, words[1], option, station);
            }};
}

const std::vector<MediaForm>& media_forms() {
    // Built once, on the first call, and never changed after, so the pointers find_media_form
    // returns stay valid.
    static const std::vector<MediaForm> forms = {ddr_media_form(), sdh_media_form(),
                                                 spi_media_form(), usbd_media_form()};
    return forms;
}

const MediaForm* find_media_form(int media) {
    for (const auto& form : media_forms()) {
        if (form.media == media) {
            return &form;
        }
    }
    return nullptr;
}

}  // namespace qv20
