# The protocol tests that run more than one thread against shared objects: the ThreadSanitizer
# pass runs them.
kestrune_thread_tests(protocol_tests
  "TCPSocketLogTest.*:HandshakeTest.*:ConversationTest.*:DataTransportTest.*:ServerConnectionTest.*:RPCClientTest.*:ClientDispatcherTest.*")
