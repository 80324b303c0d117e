# The Discord side of the intake service: the protocol pieces both the service and the simulated
# Discord use, the service's Discord modules, and the simulation itself.
add_library(discord_protocol STATIC src/discord/snowflake.cpp src/discord/signature.cpp)
target_include_directories(discord_protocol PUBLIC src)
target_link_libraries(discord_protocol PUBLIC tambry_base)

add_executable(tambry-sim-discord sim/discord/main.cpp sim/discord/api.cpp sim/discord/world.cpp
                                  sim/discord/deliver.cpp)
target_include_directories(tambry-sim-discord PRIVATE sim/discord)
target_link_libraries(tambry-sim-discord PRIVATE discord_protocol tambry_common tambry_http_client)

# The service's Discord modules, apart so the unit tests need no server.
add_library(intake_discord STATIC src/discord/client.cpp src/discord/text.cpp src/discord/post_card.cpp
                                  src/discord/forum_scan.cpp src/discord/stage_tags.cpp src/discord/thread_links.cpp
                                  src/discord/inbound_message.cpp)
target_link_libraries(intake_discord PUBLIC discord_protocol)
