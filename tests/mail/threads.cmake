# The email tests run the send worker and the settings fetch on their own threads against real
# servers (the simulator's settings page, an SMTP server): registered once more under the
# "threads" label so that the ThreadSanitizer build runs them. The settings-page tests run the
# built simulator.
kestrune_thread_tests(mail_tests "EmailSendTest.*:EmailSettingsFetchTest.*")
if(TARGET mail_tests AND TARGET kestrune-logger-sim)
  add_dependencies(mail_tests kestrune-logger-sim)
endif()
