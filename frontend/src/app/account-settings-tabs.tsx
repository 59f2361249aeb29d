import { Tabs, TabsContent, TabsList, TabsTrigger } from '@/components/ui/tabs';
import { RolesTab } from '@/features/roles/components/roles-tab';
import { AccountTab } from '@/features/users/components/account-tab';
import { UsersTab } from '@/features/users/components/users-tab';
import { usePermissions } from '@/lib/auth/permissions';

/** The account tabs of the settings dialog: "users" and "roles" only for those who may see users. */
export function AccountSettingsTabs({ defaultTab = 'account' }: { defaultTab?: 'account' | 'users' | 'roles' }) {
  const { canAccessUsers } = usePermissions();
  const initial = canAccessUsers ? defaultTab : 'account';
  return (
    <Tabs defaultValue={initial} className="space-y-4">
      <TabsList className="h-auto">
        <TabsTrigger value="account" className="min-h-11 px-4">
          My Account
        </TabsTrigger>
        {canAccessUsers && (
          <TabsTrigger value="users" className="min-h-11 px-4">
            Users
          </TabsTrigger>
        )}
        {canAccessUsers && (
          <TabsTrigger value="roles" className="min-h-11 px-4">
            Roles
          </TabsTrigger>
        )}
      </TabsList>
      <TabsContent value="account">
        <AccountTab />
      </TabsContent>
      {canAccessUsers && (
        <TabsContent value="users">
          <UsersTab />
        </TabsContent>
      )}
      {canAccessUsers && (
        <TabsContent value="roles">
          <RolesTab />
        </TabsContent>
      )}
    </Tabs>
  );
}
