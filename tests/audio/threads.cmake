# The audio tests that run the sound device's writer thread, the pipe between two threads, the
# decode-and-play thread, the file source thread, the decoder with a second thread or the level
# workers: the ThreadSanitizer pass runs them.
kestrune_thread_tests(audio_tests
  "*WaveDevice*:*AudioPlayer3*:*QueueReader2*:*DecodePlayThread*:*Mp3Player*:*CFileSourceThread*:Mp3Decoder3Threads.*:*LevelScanTest.Tap*:*LevelScanTest.Worker*:ArchiveLevelWorker.*")
