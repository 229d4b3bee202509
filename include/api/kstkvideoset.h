// The settings of a video stream.
#pragma once

#include "api/kstksettings.h"

class KSCMPEGStreamVideoSettings;

// New settings are NTSC at 1.856 Mbit/s, without a picture size.
class KSTKCMPEGStreamVideoSettings : public KSTKCMPEGStreamElementarySettings {
public:
    KSTKCMPEGStreamVideoSettings();
    KSTKCMPEGStreamVideoSettings(const KSTKCMPEGStreamVideoSettings& other);
    explicit KSTKCMPEGStreamVideoSettings(const KSCMPEGStreamVideoSettings& settings);
    KSTKCMPEGStreamVideoSettings& operator=(const KSTKCMPEGStreamVideoSettings& other);
    bool operator==(const KSTKCMPEGStreamVideoSettings& other) const;

    KSTKCMPEGStreamVideoSettings* GetVideoSettings() const override;

    // A new rate resets the aspect ratio and keeps the named resolution; a size without a name
    // becomes 0 by 0. So set the rate first.
    void SetPictureRate(tkePictureRate rate);
    void PictureRateNTSCFilm() { SetPictureRate(keFrameRate23_976); }
    void PictureRatePAL() { SetPictureRate(keFrameRate25); }
    void PictureRateNTSC() { SetPictureRate(keFrameRate29_97); }
    void PictureRatePALField() { SetPictureRate(keFrameRate50); }
    void PictureRateNTSCField() { SetPictureRate(keFrameRate59_94); }
    tkePictureRate GetPictureRate() const;
    tkePictureRate GetPictureRate(tkePictureRate& rate) const { return rate = GetPictureRate(); }

    // In frames a second, which is also what a plain integer means. A rate that MPEG does not know
    // counts as 29.97.
    void SetPictureRate(double framesPerSecond);
    double GetPictureRate(double& framesPerSecond) const;

    // The same rate, in thousandths of a frame a second.
    void SetFrameRate(unsigned int rate);
    unsigned int GetFrameRate() const;
    unsigned int GetFrameRate(unsigned int& rate) const { return rate = GetFrameRate(); }

    // Sets the picture size for the present rate; `kePictureSizeOther` sets 0 by 0.
    void SetResolution(tkeResolution resolution);
    tkeResolution GetResolution() const;

    // In pixels.
    void SetHorizontalSize(unsigned int width);
    unsigned int GetHorizontalSize() const;
    void SetVerticalSize(unsigned int height);
    unsigned int GetVerticalSize() const;

    // In bytes, rounded down to a multiple of 2048. The first sets what is usual for the resolution
    // and the bit rate.
    void CalculateVBVBufferSize();
    void SetVBVBufferSize(unsigned long bytes);
    unsigned long GetVBVBufferSize() const;

    // It reads back as the nearest MPEG-1 code for QSIF and SIF, and MPEG-2 code for other sizes.
    void SetPelAspectRatio(tkePelAspectRatio ratio);
    tkePelAspectRatio GetPelAspectRatio() const;
};
